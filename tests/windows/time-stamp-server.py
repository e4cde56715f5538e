"""An RFC 3161 time-stamp server for the signing tests.

    time-stamp-server.py CONFIG PORT

Answers each HTTP POST of a time-stamp query with the reply that
`openssl ts -reply -config CONFIG` gives, on 127.0.0.1:PORT. The tests run it
in a network namespace of their own; it serves until it is ended.
"""
import http.server
import os
import subprocess
import sys
import tempfile


class TimeStamps(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers["Content-Length"]))
        with tempfile.TemporaryDirectory() as scratch:
            query_file = os.path.join(scratch, "query")
            reply_file = os.path.join(scratch, "reply")
            with open(query_file, "wb") as out:
                out.write(query)
            answered = subprocess.run(["openssl", "ts", "-reply", "-config", sys.argv[1],
                                       "-queryfile", query_file, "-out", reply_file],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
            if not answered:
                self.send_error(500, "openssl ts gave no reply")
                return
            with open(reply_file, "rb") as reply_in:
                reply = reply_in.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


http.server.HTTPServer(("127.0.0.1", int(sys.argv[2])), TimeStamps).serve_forever()
