#!/usr/bin/python3
"""zelmfx console in a real browser (headless Chromium through Selenium).

process --tune plays a steady tone through the demo presets; zelmfx console
talks to its tuning server through a small counting relay; the test drives
the page: it sets the output gain, and checks that the page's value read
back, `zelmfx tune get` and the output level process --tune logs all follow;
it switches the bass tag and waits for the response plot to change; it
checks that requests without the token, from another origin or for another
host are refused, and that an idle page costs the tuning server at most the
polling rate of requests. A screenshot of the page lands in OUT/console.png.

usage: console_browser_test.py ZELMFX PRESETS PARAMS OUT
"""
import json
import math
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request
import wave

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

FRAME_MARKER = 0x11CAECA1
GET_PARAMETER_ARRAY = 11
POLL_MS = 250
GAIN = 0x0002


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def write_tone(path, seconds=90, rate=48000):
    """A steady 1 kHz tone at -20 dBFS, so that levels compare."""
    amp = int(32767 * 10 ** (-20 / 20))
    period = [int(amp * math.sin(2 * math.pi * 1000 * i / rate)) for i in range(48)]
    block = b"".join(struct.pack("<hh", v, v) for v in period)
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(block * (seconds * rate // 48))


class CountingRelay:
    """Relays one TCP port to another and counts the get_param_array
    requests the client sends (framed binary commands and text lines)."""

    def __init__(self, target_port):
        self.target = target_port
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.lock = threading.Lock()
        self.gets = 0
        threading.Thread(target=self._accept, daemon=True).start()

    def count(self):
        with self.lock:
            return self.gets

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.create_connection(("127.0.0.1", self.target))
            threading.Thread(target=self._up, args=(client, server), daemon=True).start()
            threading.Thread(target=self._down, args=(server, client), daemon=True).start()

    def _up(self, client, server):
        pending = b""
        while True:
            data = client.recv(65536)
            if not data:
                server.close()
                return
            server.sendall(data)
            pending += data
            while pending:
                if len(pending) >= 4 and struct.unpack_from("<I", pending)[0] == FRAME_MARKER:
                    if len(pending) < 12:
                        break
                    length = struct.unpack_from("<I", pending, 4)[0]
                    if len(pending) < 8 + length:
                        break
                    command = struct.unpack_from("<I", pending, 8)[0]
                    with self.lock:
                        self.gets += command == GET_PARAMETER_ARRAY
                    pending = pending[8 + length:]
                elif b"\n" in pending:
                    line, pending = pending.split(b"\n", 1)
                    with self.lock:
                        self.gets += line.startswith(b"get_param_array")
                else:
                    break

    def _down(self, server, client):
        while True:
            data = server.recv(65536)
            if not data:
                client.close()
                return
            client.sendall(data)


def read_line_matching(proc_log, pattern, timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        with open(proc_log) as f:
            m = re.search(pattern, f.read())
        if m:
            return m
        time.sleep(0.1)
    raise AssertionError("no line matching %r in %s" % (pattern, proc_log))


def levels(proc_log):
    with open(proc_log) as f:
        return [float(v) for v in re.findall(r"tune: output level (-?[0-9.]+) dBFS", f.read())]


def http_status(url, headers):
    request = urllib.request.Request(url, headers=headers)
    try:
        with urllib.request.urlopen(request, timeout=5) as r:
            return r.status
    except urllib.error.HTTPError as e:
        return e.code


def main():
    zelmfx, presets, params, out = sys.argv[1:5]
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="zelm-console-")
    procs = []
    driver = None
    try:
        tone = os.path.join(work, "tone.wav")
        write_tone(tone)
        tune_port = free_port()
        process_log = os.path.join(work, "process.log")
        procs.append(subprocess.Popen(
            [zelmfx, "process", "--tune", str(tune_port), "--presets", presets, tone,
             os.path.join(work, "out.wav")],
            stdout=open(process_log, "w"), stderr=subprocess.STDOUT))
        read_line_matching(process_log, r"takes connections")
        relay = CountingRelay(tune_port)

        console_port = free_port()
        console_log = os.path.join(work, "console.log")
        procs.append(subprocess.Popen(
            [zelmfx, "console", "--connect", "127.0.0.1:%d" % relay.port, "--presets", presets,
             "--params", params, "--port", str(console_port), "--poll-ms", str(POLL_MS)],
            stdout=open(console_log, "w"), stderr=subprocess.STDOUT))
        url = read_line_matching(console_log, r"console: (http://\S+)").group(1)
        token = re.search(r"token=([0-9a-f]+)", url).group(1)
        base = "http://127.0.0.1:%d" % console_port

        # Refusals: no token, a foreign origin, another host name.
        assert http_status(base + "/api/state", {}) == 403, "a request without the token passed"
        assert http_status(base + "/api/state", {"X-Zelm-Token": token,
                                                 "Origin": "http://example.com"}) == 403, \
            "a request from another origin passed"
        assert http_status(base + "/api/state", {"X-Zelm-Token": token,
                                                 "Host": "attacker.example:%d" % console_port}) \
            == 403, "a request for another host passed"
        assert http_status(base + "/api/state", {"X-Zelm-Token": token}) == 200

        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
        for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--window-size=1400,1000",
                     "--user-data-dir=" + os.path.join(work, "profile")):
            options.add_argument(flag)
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # Chromium will not start as root without it
        service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
        driver = webdriver.Chrome(service=service, options=options)
        driver.get(url)
        wait = WebDriverWait(driver, 20)

        def value_of(pid):
            return driver.find_element(By.ID, "value-%d" % pid).text

        wait.until(lambda d: re.match(r"-?[0-9]+\.[0-9]{2}$", value_of(GAIN)))
        wait.until(lambda d: d.find_element(By.ID, "plot").get_attribute("data-run"))
        before_levels = len(levels(process_log))
        read_line_matching(process_log, r"tune: output level")

        # Move the demo's output gain: the page, tune get and the level follow.
        field = driver.find_element(By.ID, "field-%d" % GAIN)
        field.clear()
        field.send_keys("-12")
        driver.find_element(By.ID, "set-%d" % GAIN).click()
        wait.until(lambda d: value_of(GAIN) == "-12.00")
        wait.until(lambda d: "applied" in d.find_element(By.ID, "answers").text)
        got = subprocess.run([zelmfx, "tune", "--tcp", "127.0.0.1:%d" % tune_port, "get", "2"],
                             capture_output=True, text=True, timeout=20)
        assert got.returncode == 0 and re.search(r"-12(\.0+)?\b", got.stdout), got.stdout
        read_line_matching(process_log, r"first processed after a change \(0x2 0 -> -12\)")
        first = levels(process_log)[max(0, before_levels - 1)]
        deadline = time.time() + 10
        while time.time() < deadline and levels(process_log)[-1] > first - 10:
            time.sleep(0.2)
        after = levels(process_log)[-1]
        assert abs((first - after) - 12) < 1.5, "level %.1f -> %.1f dBFS" % (first, after)

        # The bass tag: the device's values change, and the plot with them.
        plot = driver.find_element(By.ID, "plot")
        signature = plot.get_attribute("data-signature")
        for (name, value) in (("tag-om", "-1"), ("tag-sm", "-1"), ("tag-disable", "0x0"),
                              ("tag-enable", "0x1")):
            box = driver.find_element(By.ID, name)
            box.clear()
            box.send_keys(value)
        driver.find_element(By.ID, "send-tag").click()
        wait.until(lambda d: d.find_element(By.ID, "plot").get_attribute("data-signature")
                   != signature)

        # An idle page: at most one poll per period reaches the tuning server.
        time.sleep(1)
        start_count, start = relay.count(), time.time()
        time.sleep(3)
        polls = relay.count() - start_count
        allowed = (time.time() - start) * 1000 / POLL_MS + 1
        assert polls <= allowed, "%d polls in 3 s (at most %.0f)" % (polls, allowed)
        print("idle page: %d get_param_array requests in 3 s (poll period %d ms)" % (
            polls, POLL_MS))

        driver.save_screenshot(os.path.join(out, "console.png"))
        print("console test passed; screenshot %s" % os.path.join(out, "console.png"))
        return 0
    finally:
        if driver is not None:
            driver.quit()
        for p in procs:
            p.terminate()
        for p in procs:
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
