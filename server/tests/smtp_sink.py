"""A mail server on loopback for the service tests (python3-aiosmtpd).

usage: smtp_sink.py PORT accept DIR   -- stores each message as DIR/<n>.eml
       smtp_sink.py PORT refuse       -- answers every message with 554
Prints "ready" once it accepts connections; runs until killed.
"""
import os
import sys
import time

from aiosmtpd.controller import Controller


class Accept:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        path = os.path.join(self.folder, "%d.eml" % self.count)
        with open(path + ".tmp", "wb") as f:
            f.write(("X-Rcpt: %s\r\n" % ",".join(envelope.rcpt_tos)).encode())
            f.write(envelope.content)
        os.rename(path + ".tmp", path)
        return "250 OK"


class Refuse:
    async def handle_DATA(self, server, session, envelope):
        return "554 5.7.1 refused by the test server"


def main():
    port = int(sys.argv[1])
    handler = Accept(sys.argv[3]) if sys.argv[2] == "accept" else Refuse()
    controller = Controller(handler, hostname="127.0.0.1", port=port)
    controller.start()
    print("ready", flush=True)
    while True:
        time.sleep(3600)


main()
