/*
 * Holds every guide text in one static table of rows, each a key with its English and Japanese
 * UTF-8 strings, and answers lookups by key with a linear search. get chooses the Japanese column
 * only when the language equals TxtLoader::japanese and the English one otherwise, then fills in
 * %1 and %2 in a single pass. explain and firewall build keys from a failure code or a firewall
 * verdict and call get with them. explain checks first that its row exists, so an unknown code
 * gives an empty string instead of the key. begin and end expose the same table as a pointer
 * range.
 */
#include "resources/GuideTexts.h"

#include "resources/TxtLoader.h"

#include <cstring>
#include <iterator>

namespace
{
// UTF-8 throughout. One row per text: key, English, Japanese.
const GuideTexts::Row rows[] = {
    // Accessible names.
    { "access.language", "Language", "言語" },

    // Sizes and times in the progress and waiting lines.
    { "unit.kilobytes", "%1 KB", "%1 KB" },
    { "unit.megabytes", "%1 MB", "%1 MB" },
    { "time.seconds", "%1 s", "%1 秒" },
    { "time.minutes", "%1 min %2 s", "%1 分 %2 秒" },

    // While sending.
    { "progress.amount", "%1 of %2", "%1 / %2 送信済み" },
    { "progress.timeLeft", "about %1 left", "残り約 %1" },
    { "progress.mixer", "Mixer at %1", "接続先のミキサー: %1" },
    // In place of the time left, and under the progress, while the mixer takes no data.
    { "progress.stalled", "the mixer has stopped taking data", "ミキサーが受信を止めています" },
    { "progress.stallHint",
      "The mixer has stopped taking data. Check the cable and its screen; if it does not go on, press Cancel and "
      "start again.",
      "ミキサーがデータを受け取っていません。ケーブルと画面を確認し、再開しなければ「中断」を押してやり直してください。" },

    // In any phase, after a second start of the program named an archive: this
    // window keeps its own; %1 names the archive (or archives) given.
    { "handover.notOpened",
      "Another archive was given and not opened: %1. To use it, exit this program first, then open it.",
      "別のアーカイブ（%1）を受け取りましたが、開いていません。そのアーカイブを使う場合は、このソフトウェアを終了してから開いてください。" },

    // While waiting for the mixer.
    { "waiting.elapsed", "Waiting for %1", "待機時間: %1" },
    { "waiting.addresses", "Announcing on %1", "通知に使っているアドレス: %1" },
    { "waiting.notAnnouncing", "Not announcing on %1: adapter off or unreachable",
      "%1 で通知できません（アダプター無効か未接続）" },
    { "waiting.unplugged", "Not announcing on %1: the cable is unplugged",
      "%1 で通知できません（ケーブルが外れています）" },
    { "waiting.leftAtOnce", "%1 connected and left at once; still waiting",
      "%1 が接続してすぐ切断しました。待機を続けます" },
    { "waiting.refused", "%1 is not on a network this PC announces on; refused",
      "%1 は通知先のネットワーク外のため拒否しました" },
    { "waiting.hint",
      "No mixer yet? Put the mixer into its update mode and check the cable. Allow this program through the "
      "firewall (TCP 54000 in, UDP 56000 out) and turn off network adapters that do not lead to the mixer.",
      "ミキサーから接続がありません。ミキサーをアップデートモードにして、ケーブルを確認してください。"
      "ファイアウォールでこのプログラムを許可し（受信 TCP 54000、送信 UDP 56000）、"
      "ミキサーにつながっていないアダプターは無効にしてください。" },

    // The firewall certainly blocks the mixer's connection (%1: the network
    // profiles, %2: the rule).
    { "firewall.ruleForProgram",
      "The Windows firewall blocks this program on %1 networks (inbound rule \"%2\"): the mixer cannot connect "
      "until the program is allowed. Open \"Windows Defender Firewall with Advanced Security\", Inbound Rules, "
      "and disable that rule.",
      "ファイアウォールが %1 ネットワークでこのプログラムをブロックしています（規則「%2」）。"
      "許可するまでミキサーは接続できません。詳細設定の「受信の規則」でこの規則を無効にしてください。" },
    { "firewall.ruleForPort",
      "The Windows firewall blocks TCP port 54000 on %1 networks (inbound rule \"%2\"): the mixer cannot connect "
      "until the program is allowed. Open \"Windows Defender Firewall with Advanced Security\", Inbound Rules, "
      "and disable that rule.",
      "ファイアウォールが %1 ネットワークで TCP ポート 54000 をブロックしています（規則「%2」）。"
      "許可するまでミキサーは接続できません。詳細設定の「受信の規則」でこの規則を無効にしてください。" },
    { "firewall.blockAll",
      "The Windows firewall blocks all incoming connections on %1 networks: the mixer cannot connect until the "
      "program is allowed. In Windows Security, Firewall & network protection, open the %1 network and turn off "
      "\"Blocks all incoming connections\".",
      "ファイアウォールが %1 ネットワークの着信接続をすべてブロックしています。許可するまでミキサーは接続"
      "できません。「ファイアウォールとネットワーク保護」の %1 ネットワークで「すべての着信接続をブロック」を"
      "オフにしてください。" },
    { "firewall.Domain", "Domain", "ドメイン" },
    { "firewall.Private", "Private", "プライベート" },
    { "firewall.Public", "Public", "パブリック" },

    // The hint where the program's package describes the mixer's connection
    // to the system's firewalls, with the commands that allow it.
    { "waiting.hint.withCommands",
      "No mixer yet? Put the mixer into its update mode and check the cable. Allow TCP 54000 in through the "
      "firewall (%1, or %2) and turn off network adapters that do not lead to the mixer.",
      "接続がありません。ミキサーのアップデートモードとケーブルを確認し、ファイアウォールで受信 TCP 54000 を"
      "許可して（%1 または %2）、ミキサーにつながらないアダプターは無効にしてください。" },

    // What a failure code means and what to do, under the catalogue text.
    { "explain.I4",
      "The firmware archive could not be unlocked: it is damaged, was made for a program of another name, or there "
      "is no room to unlock it. Get the .atc file again and check that the disk has free space.",
      "ファームウェアのアーカイブを展開できませんでした。壊れているか、別の名前のプログラム用に作られたか、"
      "展開するための空き容量がありません。.atc ファイルをもう一度入手し、ディスクの空き容量を確認してください。" },
    // I4 when there was no archive to read: the program was started on its own.
    { "explain.I4.noArchive",
      "No firmware archive was opened. Open the .atc file with this program: drag it onto the program, or choose "
      "\"Open With\" for it in the file manager. Or put it next to the program, named like the program.",
      "ファームウェアのアーカイブが開かれていません。.atc ファイルをこのプログラムで開いてください"
      "（ファイルをプログラムにドラッグするか、ファイルマネージャーで「アプリケーションで開く」を選びます）。"
      "または、プログラムと同じ名前にして同じフォルダーに置いてください。" },
    // I4 when the archive that was opened with the program could not be read;
    // %1 is its path. The run never reads another one in its place.
    { "explain.I4.notAFile",
      "The archive that was opened, %1, is not there or is not a file. Check its name and folder, and open the "
      ".atc file with this program again.",
      "開いたアーカイブ %1 が見つからないか、ファイルではありません。名前と場所を確認して、"
      ".atc ファイルをもう一度このプログラムで開いてください。" },
    { "explain.I4.unreadable",
      "The archive that was opened, %1, cannot be read: this user may not open it, or the disk cannot be read. "
      "Copy the .atc file to a folder of your own and open it with this program again.",
      "開いたアーカイブ %1 を読み取れません。読み取りが許可されていないか、ディスクを読み取れません。"
      ".atc ファイルを別のフォルダーに置いて、もう一度このプログラムで開いてください。" },
    { "explain.I4.severalArchives",
      "Several files were opened at once, and none of them was used. Open one .atc file at a time with this "
      "program.",
      "いくつものファイルが一度に開かれたため、どれも使いませんでした。.atc ファイルは一つだけこのプログラムで開いてください。" },
    { "explain.I5", "The network settings of this PC could not be read. Check that networking is turned on, or "
                    "restart the PC.",
      "このパソコンのネットワーク設定を読み取れませんでした。ネットワークが有効になっているか確認するか、"
      "パソコンを再起動してください。" },
    { "explain.I6",
      "The list of network adapters could not be read, or this PC has too many addresses. Turn off the adapters "
      "you do not need, virtual and VPN adapters included.",
      "ネットワークアダプターの一覧を読み取れなかったか、IP アドレスが多すぎます。"
      "仮想アダプターや VPN を含め、使っていないアダプターを無効にしてください。" },
    { "explain.I9",
      "No network connection was found. Connect the cable, turn the network adapter on and check that it has an "
      "IPv4 address.",
      "使えるネットワーク接続が見つかりません。ケーブルをつなぎ、ネットワークアダプターを有効にして、"
      "IPv4 アドレスが設定されているか確認してください。" },
    { "explain.C1",
      "Another program (perhaps a second copy of this one) is using TCP port 54000, so the mixer cannot connect. "
      "Close that program and allow this one through the firewall.",
      "別のプログラム（このプログラムをもう一つ起動している場合など）が TCP ポート 54000 を使っているため、"
      "ミキサーが接続できません。そのプログラムを終了し、ファイアウォールでこのプログラムを許可してください。" },
    { "explain.C2",
      "The program could not announce itself on any network adapter. Turn off the adapters you do not need and "
      "try again.",
      "どのネットワークアダプターでも通知を始められませんでした。"
      "使っていないアダプターを無効にして、もう一度お試しください。" },
    { "explain.C4",
      "The announcement to the mixer could not be sent on any network adapter: they are switched off, unplugged, "
      "or a firewall blocks it. Turn on the adapter that leads to the mixer, check the cable and allow outgoing "
      "UDP port 56000 in the firewall.",
      "どのネットワークアダプターからもミキサーへの通知を送信できませんでした。アダプターが無効か、ケーブルが"
      "外れているか、ファイアウォールが止めています。ミキサーにつながるアダプターを有効にしてケーブルを確認し、"
      "ファイアウォールで UDP ポート 56000 の送信を許可してください。" },
    { "explain.S1",
      "The unlocked firmware file disappeared or could not be read. Start again, and keep other programs such as "
      "virus scanners away from the folder.",
      "展開したファームウェアのファイルが消えたか、読み取れませんでした。ウイルス対策ソフトなどがフォルダー内の"
      "ファイルを操作しないようにして、もう一度やり直してください。" },
    { "explain.S2",
      "The mixer closed the connection before the transfer began. Put the mixer back into update mode and start "
      "again.",
      "転送が始まる前にミキサーが接続を切りました。ミキサーをもう一度アップデートモードにして、"
      "最初からやり直してください。" },
    { "explain.S3",
      "The connection to the mixer broke during the transfer. Check the cable, put the mixer back into update "
      "mode and start again.",
      "転送中にミキサーとの接続が切れました。ケーブルを確認し、ミキサーをもう一度アップデートモードにして、"
      "最初からやり直してください。" },
};

// Compares each row's key with strcmp in table order, so with duplicate keys the first row wins;
// the pointer returned is into the static table and stays valid for the whole run.
const GuideTexts::Row* findRow (const char* key)
{
    for (const auto& row : rows)
        if (std::strcmp (row.key, key) == 0)
            return &row;

    // No row matches: callers decide what a missing key means (get returns the key, explain
    // returns empty).
    return nullptr;
}

// One pass, so a "%2" inside the first argument stays as it is.
juce::String fillIn (const char* pattern, const juce::String& arg1, const juce::String& arg2)
{
    // The result is built up character by character, so the pattern itself is never changed and
    // each argument is appended rather than rescanned.
    juce::String filled;

    // Walks the pattern as UTF-8 code points, so multi-byte Japanese characters are copied whole;
    // the loop stops at the pattern's terminating NUL.
    for (auto p = juce::CharPointer_UTF8 (pattern); ! p.isEmpty();)
    {
        // getAndAdvance moves past c, so *p on the next line peeks at the character after it
        // without consuming it.
        const auto c = p.getAndAdvance();

        // Only %1 and %2 are placeholders: "%3", "%%" or a trailing '%' are copied unchanged. For
        // "%1 of %2" with "5 MB" and "20 MB" the result is "5 MB of 20 MB"; a placeholder may
        // appear more than once and each occurrence gets the same argument.
        if (c == '%' && (*p == '1' || *p == '2'))
            filled += p.getAndAdvance() == '1' ? arg1 : arg2;
        else
            filled += c;
    }

    return filled;
}
} // namespace

// Empty default arguments make a placeholder vanish, so a text with %1 that is called without
// arguments loses it silently.
juce::String GuideTexts::get (const char* key, int language, const juce::String& arg1, const juce::String& arg2)
{
    const auto* row = findRow (key);
    // A missing key is a programming error that stops a debug build; a release build carries on
    // with the fallback below.
    jassert (row != nullptr);

    // Returning the key itself keeps something visible on screen, which makes a missing row easy
    // to spot.
    if (row == nullptr)
        return key;

    // Any language value other than TxtLoader::japanese, including an out-of-range one, gets the
    // English text.
    return fillIn (language == TxtLoader::japanese ? row->japanese : row->english, arg1, arg2);
}

juce::String GuideTexts::get (const char* key, const juce::String& arg1, const juce::String& arg2)
{
    // Asks the TxtLoader singleton for its current language, creating the loader on first use; the
    // text is therefore fixed at call time and does not follow a later language change.
    return get (key, TxtLoader::getInstance()->getLanguage(), arg1, arg2);
}

juce::String GuideTexts::explain (const juce::String& code, int language, const juce::String& archivePath)
{
    // The key lives as a juce::String for the whole function, so the raw UTF-8 pointer taken from
    // it stays valid for both calls below.
    const auto key = "explain." + code;

    // Checked before calling get so that a code without its own sentences, such as one that has
    // only catalogue text, yields an empty string and does not trip the assertion in get.
    if (findRow (key.toRawUTF8()) == nullptr)
        return {};

    // The archive path fills %1; texts without %1 simply ignore it, and arg2 stays empty.
    return get (key.toRawUTF8(), language, archivePath);
}

juce::String GuideTexts::firewall (const platform::firewall::Verdict& verdict, int language)
{
    using platform::firewall::Cause;

    // A verdict that blocks nothing has no message, and callers get an empty string to test for.
    if (! verdict.blocks())
        return {};

    juce::StringArray profiles;
    // Each profile name is translated through a row keyed "firewall." plus the name, e.g.
    // "firewall.Private"; a name without such a row would hit the assertion and show the bare key.
    for (const auto& name : platform::firewall::profileNames (verdict.profiles))
        profiles.add (get (("firewall." + name).toRawUTF8(), language));

    // Any cause other than blockAll and ruleForProgram is reported with the port-rule text.
    const auto* key = verdict.cause == Cause::blockAll         ? "firewall.blockAll"
                      : verdict.cause == Cause::ruleForProgram ? "firewall.ruleForProgram"
                                                               : "firewall.ruleForPort";
    // The profiles become %1 and the rule name becomes %2. Japanese joins them with "・", and other
    // languages use ", ", giving e.g. "Private, Public". The blockAll text uses %1 twice and has
    // no %2, so the rule name is dropped there.
    return get (key, language, profiles.joinIntoString (language == TxtLoader::japanese ? "・" : ", "), verdict.ruleName);
}

// Together with end, bounds the table as a half-open range of rows, in the order they are listed
// above.
const GuideTexts::Row* GuideTexts::begin() { return std::begin (rows); }

// One past the last row; the number of rows is end() - begin(), and nothing may be read through
// this pointer.
const GuideTexts::Row* GuideTexts::end() { return std::end (rows); }
