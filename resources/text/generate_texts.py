#!/usr/bin/env python3
"""Writes the three text documents that the program compiles in.

Each document is UTF-8 with a byte-order mark on a line of its own and CR LF
line ends. Entries are written with their escapes as they stand in the files.
Run from anywhere; the files are written beside this script.
"""

import pathlib

ENTRIES = [
    ("", ""),
    ("ZRV Firmware Downloader", "ZRV Firmware Downloader"),
    ("OK", "OK"),
    ("START", "開始"),
    ("Cancel", "中断"),
    ("EXIT", "終了"),
    ("Please choose a language used.", "ご使用になる言語を選択してください。"),
    ("This software downloads the firmware for ZRV.\\nIf you want to update ZRV-417KLV, push START.\\n"
     "If you don't want to update ZRV-417KLV, push EXIT.",
     "このソフトウェアはZRVにファームウェアをダウンロードします。\\nZRV-417KLVをアップデートする場合は開始を選択してください。\\n"
     "ZRV-417KLVをアップデートしない場合は終了を選択してください。"),
    ("Waiting from ZRV-417KLV connection.", "ZRV-417KLVとの接続待機中です。"),
    ("ZRV-417KLV Connected.\\nSending the firmware.", "ZRV-417KLVと接続しました。\\nファームウェアを送信中です。"),
    ("Finish sending the firmware.\\nExit this download software.\\n"
     "please confirm a screen on ZRV-417KLV, and reboot after the end.\\n",
     "ファームウェアの送信が終了しました。\\nこのソフトウェアを終了してください。\\n"
     "ZRV-417KLV上の画面を確認し、終了後再起動して下さい。\\n"),
    ("Initialize cancel.", "初期化を中断しました。"),
    ("Connecting cancel.", "接続を中断しました。"),
    ("Sending cancel.", "送信を中断しました。"),
    ("Cannot find the EXE file_I1", "起動された場所を特定できません_I1"),
    ("Cannot find the EXE file_I2", "起動された場所を特定できません_I2"),
    ("Cannot find the EXE file_I3", "起動された場所を特定できません_I3"),
    ("Cannot find the UpdateFile_I4", "アップデートファイルがないか、壊れています_I4"),
    ("Cannot connect to the MIXER_I5", "ミキサーと接続できません_I5"),
    ("Cannot find the Network Interface_I6", "インターフェースが見つかりません_I6"),
    ("Cannot get the Host name_I7", "ホスト名取得に失敗しました_I7"),
    ("Cannot get the IP Address_I8", "IPアドレスが取得できません_I8"),
    ("Cannot find the Network Interface_I9", "ネットワークI/Fが見つかりません_I9"),
    ("Cannot connect the MIXER_C1", "ミキサーと接続できません_C1"),
    ("Cannot connect the MIXER_C2", "ミキサーと接続できません_C2"),
    ("Cannot connect the MIXER_C3", "ミキサーと接続できません_C3"),
    ("Cannot send the update data_C4", "データの送信に失敗しました_C4"),
    ("Connect error_C5", "接続失敗_C5"),
    ("Connect error_C6", "接続失敗_C6"),
    ("Connect error_C7", "接続失敗_C7"),
    ("Connect error_C8", "接続失敗_C8"),
    ("Connect error_C9", "接続失敗_C9"),
    ("Cannot find the UpdateFile_S1", "アップデートファイルが見つかりません_S1"),
    ("Cannot find the UpdateFile_S2", "ファイル送信時に問題が発生しました_S2"),
    ("Cannot find the UpdateFile_S3", "ファイル送信時に問題が発生しました_S3"),
    ("Send error 4", "送信失敗_S4"),
    ("Send error 5", "送信失敗_S5"),
    ("Send error 6", "送信失敗_S6"),
    ("Send error 7", "送信失敗_S7"),
    ("Send error 8", "送信失敗_S8"),
    ("Send error 9", "送信失敗_S9"),
]

# Comments after the Japanese entries 14 to 40: (category, cause).
CAUSES = {
    14: "GetModuleFileNameエラー",
    15: "popenエラー",
    16: "fgetsエラー",
    17: "アップデートファイルが見つからない",
    18: "socketエラー",
    19: "ioctlエラー",
    20: "gethostnameエラー",
    21: "gethostbynameエラー",
    22: "ネットワークインターフェースが見つからない",
    23: "createListener／socketエラー",
    24: "connectエラー",
    25: "setsockoptエラー",
    26: "send／writeエラー",
    32: "ファイルが見つからない",
    33: "データサイズ送信でエラー",
    34: "データ送信でエラー",
}

GROUP_STARTS = {1, 2, 4, 6, 11, 14, 23, 32}
UNTERMINATED_ENTRY = 10
FULL_WIDTH_DIGITS = "０１２３４５６７８９"

HEADER = "\ufeff\r\n"


def comment(index):
    if index < 14:
        return ""
    category = ["初期化失敗", "接続失敗", "送信失敗"][(index - 14) // 9]
    digit = FULL_WIDTH_DIGITS[(index - 14) % 9 + 1]
    return "\t\t//\t" + category + " " + digit + "\t" + CAUSES.get(index, "")


def str_document(language):
    lines = [":STR", ""]
    for index, texts in enumerate(ENTRIES):
        if index in GROUP_STARTS:
            lines.append("")
        closing = "" if index == UNTERMINATED_ENTRY else '"'
        lines.append('"' + texts[language] + closing + (comment(index) if language == 1 else ""))
    lines += ["", ":EOF"]
    return HEADER + "".join(line + "\r\n" for line in lines)


def common_document():
    lines = [":FONT_WIN", "", '"Arial"', '"MS UI Gothic"', "",
             ":FONT_MAC", "", '"Arial"', '"Osaka-Mono"', "",
             ":LANG", "", '"English"', '"日本語"', "",
             ":EOF"]
    return HEADER + "".join(line + "\r\n" for line in lines)


def main():
    folder = pathlib.Path(__file__).resolve().parent
    documents = {"english.txt": str_document(0),
                 "japanese.txt": str_document(1),
                 "common.txt": common_document()}
    for name, text in documents.items():
        data = text.encode("utf-8")
        (folder / name).write_bytes(data)
        print(name, len(data))


if __name__ == "__main__":
    main()
