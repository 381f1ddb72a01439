#!/usr/bin/env python3
"""Four Vantrel programs, each a PC of its own (a network and host-name namespace of its
own, joined to the others by a bridge inside a private network namespace): three with the
remote page on, and one with it off, which takes part in the roster all the same. From outside, through the page's HTTP interface: pairing with the PIN of the
settings file, the refusals, the wait after wrong PINs, a command for the whole cockpit and
commands for one PC, each seen in every program's roster within two seconds. With
--browser, the page in headless Chromium (driven through chromedriver) pairs, shows every
PC and switches a panel on a click; the screenshot is written to --screenshot.

Needs root, unshare and ip; exits 77 (skipped) without them. Standard library only."""
import argparse
import base64
import http.client
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

INSIDE = "VANTREL_COCKPIT_INSIDE"
PORT = 48080
PCS = [1, 2, 3]  # with the page on
QUIET = 4  # with the page off
ALL = PCS + [QUIET]
PANELS = ["A320", "B737", "C172 Skyhawk"]
# Everything here is local: no proxy of the environment is asked.
NO_PROXY = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def sh(command):
    subprocess.run(command, shell=True, check=True)


def name(i):
    return "COCKPIT-%d" % i


def address(i):
    return "10.77.0.%d" % i


def pin(i):
    return "24680%d" % i


def make_home(root, i, page=True):
    data = os.path.join(root, "pc%d" % i, "Quorvane", "Dexalune")
    os.makedirs(data)
    with open(os.path.join(data, "vantrel.ini"), "w") as f:
        f.write("[Config]\nPanelSwitching=yes\nAutoStart=yes\nXPlanePopOutChecking=no\n"
                "LastPanelUsed=A320\n[Remote]\nEnabled=%s\nPort=%d\nAddress=Auto\nPin=%s\n"
                % ("yes" if page else "no", PORT, pin(i)))
    for panel in PANELS:
        folder = os.path.join(data, "Panel_" + panel)
        os.makedirs(folder)
        with open(os.path.join(folder, panel + ".cfg"), "w") as f:
            f.write('"Clock","49203","Instruments_Halvery\\M@Clock.exe","Y","224.11.5.62",'
                    '"45000","1","1"\r\n')
        with open(os.path.join(folder, panel + ".ini"), "w") as f:
            f.write("[Config]\nPanelName=%s\nShowBackground=0\nPanelMonitor=0\n"
                    "No_of_Screens=1\nScreen_0_Height=1080\nScreen_0_Width=1920\n" % panel)
    return os.path.join(root, "pc%d" % i)


class Api:
    """One program's page, as a script or a button box would use it."""

    def __init__(self, i, source="10.77.0.254"):
        self.i = i
        self.source = source
        self.base = "http://%s:%d" % (address(i), PORT)
        self.host = "%s:%d" % (address(i), PORT)
        self.cookie = ""
        self.csrf = ""

    def call(self, method, path, body=None, headers=None, host=None):
        h = {"Host": host or self.host}
        if self.cookie:
            h["Cookie"] = self.cookie
        if self.csrf:
            h["X-CSRF-Token"] = self.csrf
        h.update(headers or {})
        data = None if body is None else json.dumps(body).encode()
        if data is not None:
            h["Content-Type"] = "application/json"
        c = http.client.HTTPConnection(address(self.i), PORT, timeout=5,
                                       source_address=(self.source, 0))
        try:
            c.request(method, path, body=data, headers=h)
            r = c.getresponse()
            return r.status, r.read(), r.headers
        finally:
            c.close()

    def pair(self, code):
        status, body, headers = self.call("POST", "/api/pair", {"pin": code})
        if status == 200:
            self.cookie = headers["Set-Cookie"].split(";")[0]
            self.csrf = json.loads(body)["csrf"]
        return status

    def state(self):
        status, body, _ = self.call("GET", "/api/state")
        assert status == 200, (self.i, status, body)
        return json.loads(body)

    def command(self, command, computer=None):
        body = {"command": command}
        if computer:
            body["computer"] = computer
        status, reply, _ = self.call("POST", "/api/command", body)
        assert status == 200, (status, reply)


def wait_for(what, predicate, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            if predicate():
                return
        except (OSError, AssertionError, KeyError):
            pass
        time.sleep(0.05)
    raise AssertionError("not within %.1f s: %s" % (seconds, what))


def seen_everywhere(apis, computer, check):
    """computer's state as each program shows it (its own, or in its roster)."""
    for api in apis:
        s = api.state()
        pcs = [s] + s["peers"]
        found = [p for p in pcs if p["computer"].lower() == computer.lower()]
        if len(found) != 1 or not check(found[0]):
            return False
    return True


def check(condition, message):
    if not condition:
        raise AssertionError(message)
    print("ok:", message, flush=True)


def api_tests(apis):
    first, second, third = apis
    # The page itself, and the refusals.
    status, body, _ = first.call("GET", "/")
    check(status == 200 and len(body) < 100 * 1024, "the page is served, %d bytes" % len(body))
    for path in ["/api/state", "/api/events"]:
        check(first.call("GET", path)[0] == 401, "GET %s without a session: 401" % path)
    check(first.call("POST", "/api/command", {"command": "PNL:Stop"})[0] == 401,
          "a command without a session: 401")
    check(first.pair("000000") == 403, "a wrong PIN: 403")
    check(first.pair(pin(1)) == 200, "pairs with the PIN of the settings file")
    right = first.csrf
    first.csrf = "0" * 32
    check(first.call("POST", "/api/command", {"command": "PNL:Stop"})[0] == 403,
          "a wrong CSRF token: 403")
    first.csrf = ""
    check(first.call("POST", "/api/command", {"command": "PNL:Stop"})[0] == 403,
          "no CSRF token: 403")
    first.csrf = right
    for method, path in [("GET", "/"), ("GET", "/api/state"), ("POST", "/api/command"),
                         ("POST", "/api/pair")]:
        body = {"command": "PNL:Stop"} if path == "/api/command" else (
            {"pin": pin(1)} if path == "/api/pair" else None)
        status = first.call(method, path, body, host="attacker.example:%d" % PORT)[0]
        check(status == 421, "%s %s with a foreign Host: %d" % (method, path, status))
    check(first.call("POST", "/api/command", {"command": "RUN:calc"})[0] == 400,
          "a command the datagrams do not know: 400")
    # The sixth wrong PIN within a minute waits; from another address, the right PIN pairs.
    guesser = Api(3, source="10.77.0.253")
    codes = [guesser.pair("999999") for _ in range(6)]
    check(codes == [403] * 5 + [429], "the sixth wrong PIN in a minute: %s" % codes)
    check(guesser.pair(pin(3)) == 429, "even the right PIN waits at that address")
    check(third.pair(pin(3)) == 200, "another address pairs with the right PIN")
    check(second.pair(pin(2)) == 200, "the second PC pairs")


def roster_tests(apis):
    wait_for("every program knows the other three",
             lambda: all(len(a.state()["peers"]) == 3 for a in apis), 15)
    check(True, "every roster holds the other three PCs")
    check(seen_everywhere(apis, name(QUIET), lambda p: p["page"] == "" and p["panel"] == "A320"),
          "the PC with the page off is in every roster, offering no page")
    try:
        Api(QUIET).call("GET", "/")
        served = True
    except OSError:
        served = False
    check(not served, "PC %d serves no page" % QUIET)
    check(seen_everywhere(apis, name(2), lambda p: p["page"] == "http://%s:%d" % (address(2), PORT)),
          "a PC with the page on offers its address")
    s = apis[0].state()
    check(s["computer"] == name(1) and s["panel"] == "A320" and s["running"],
          "PC 1 runs A320: %s" % {k: s[k] for k in ("computer", "panel", "running")})
    check(sorted(s["panels"]) == sorted(PANELS), "its panels: %s" % s["panels"])
    wait_for("instruments counted", lambda: apis[0].state()["instruments"] ==
             {"running": 1, "expected": 1}, 5)
    check(True, "PC 1 shows 1 of 1 instruments running")

    # The whole cockpit: sent to the group as the simulator side sends it.
    t0 = time.monotonic()
    apis[0].command("PNL:B737")
    for i in ALL:
        wait_for("PC %d on B737 in every roster" % i, lambda: seen_everywhere(
            apis, name(i), lambda p: p["panel"] == "B737" and p["running"]), 10)
    check(time.monotonic() - t0 < 2.0, "PNL:B737 switched all four, seen by every roster "
          "in %.2f s" % (time.monotonic() - t0))

    # One PC: only the one named switches.
    t0 = time.monotonic()
    apis[0].command("PNL:C172", name(3))
    wait_for("PC 3 on C172 in every roster", lambda: seen_everywhere(
        apis, name(3), lambda p: p["panel"] == "C172 Skyhawk" and p["running"]), 10)
    elapsed = time.monotonic() - t0
    check(elapsed < 2.0, "PC 3 switched to C172 Skyhawk, seen by every roster in %.2f s"
          % elapsed)
    for i in [1, 2, QUIET]:
        check(seen_everywhere(apis, name(i), lambda p: p["panel"] == "B737"),
              "PC %d stayed on B737" % i)

    # The PC with the page off, through another's page.
    t0 = time.monotonic()
    apis[2].command("PNL:A320", name(QUIET))
    wait_for("PC %d on A320 in every roster" % QUIET, lambda: seen_everywhere(
        apis, name(QUIET), lambda p: p["panel"] == "A320" and p["running"]), 10)
    elapsed = time.monotonic() - t0
    check(elapsed < 2.0, "PC %d switched to A320 through PC 3's page, seen by every roster in "
          "%.2f s" % (QUIET, elapsed))

    t0 = time.monotonic()
    apis[1].command("PNL:Stop", name(2))
    wait_for("PC 2 stopped in every roster",
             lambda: seen_everywhere(apis, name(2), lambda p: not p["running"]), 10)
    elapsed = time.monotonic() - t0
    check(elapsed < 2.0, "PC 2 stopped through its own page, seen by every roster in %.2f s"
          % elapsed)
    check(seen_everywhere(apis, name(1), lambda p: p["running"]) and
          seen_everywhere(apis, name(3), lambda p: p["running"]), "PCs 1 and 3 still run")


class Browser:
    """Headless Chromium through chromedriver's WebDriver interface."""

    def __init__(self, root):
        self.port = 9515
        self.log = open(os.path.join(root, "chromedriver.log"), "w")
        self.driver = subprocess.Popen(["chromedriver", "--port=%d" % self.port],
                                       stdout=self.log, stderr=subprocess.STDOUT)
        wait_for("chromedriver", lambda: self.call("GET", "/status")["ready"], 20)
        args = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--window-size=412,915",
                "--no-proxy-server",
                "--user-data-dir=" + os.path.join(root, "chromium")]
        caps = {"capabilities": {"alwaysMatch": {"browserName": "chrome", "goog:chromeOptions": {
            "binary": shutil.which("chromium") or "/usr/bin/chromium", "args": args}}}}
        self.session = self.call("POST", "/session", caps)["sessionId"]

    def call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request("http://127.0.0.1:%d%s" % (self.port, path), data=data,
                                     method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with NO_PROXY.open(req, timeout=60) as r:
                return json.loads(r.read())["value"]
        except urllib.error.HTTPError as e:
            raise AssertionError("webdriver %s %s: %s" % (method, path, e.read()[:300]))

    def s(self, method, path, body=None):
        return self.call(method, "/session/%s%s" % (self.session, path), body)

    def find(self, css):
        found = self.s("POST", "/elements", {"using": "css selector", "value": css})
        return [list(e.values())[0] for e in found]

    def text(self, element):
        return self.s("GET", "/element/%s/text" % element)

    def close(self):
        try:
            self.s("DELETE", "")
        finally:
            self.driver.terminate()
            self.driver.wait(10)


def browser_tests(apis, root, screenshot):
    b = Browser(root)
    try:
        b.s("POST", "/url", {"url": apis[0].base + "/"})
        wait_for("the pairing form", lambda: b.find("#pin"), 10)
        b.s("POST", "/element/%s/value" % b.find("#pin")[0], {"text": pin(1)})
        b.s("POST", "/element/%s/click" % b.find("#pairbtn")[0], {})
        wait_for("four PCs on the page", lambda: len(b.find("section[data-computer]")) == 4, 10)
        shown = sorted(b.s("POST", "/execute/sync", {
            "script": "return [...document.querySelectorAll('section[data-computer]')]"
                      ".map(e => e.dataset.computer)", "args": []}))
        check(shown == [name(i) for i in ALL], "the page shows every PC: %s" % shown)
        # A tap on PC 2's A320 (found again should the page redraw in between).
        css = 'section[data-computer="%s"] button[data-panel="A320"]' % name(2)
        check(len(b.find(css)) == 1, "PC 2 has an A320 button")
        t0 = time.monotonic()
        for attempt in range(3):
            try:
                b.s("POST", "/element/%s/click" % b.find(css)[0], {})
                break
            except AssertionError as e:
                if "stale element" not in str(e) or attempt == 2:
                    raise
        wait_for("PC 2 on A320 in every roster", lambda: seen_everywhere(
            apis, name(2), lambda p: p["panel"] == "A320" and p["running"]), 10)
        check(True, "the click switched PC 2 to A320 in %.2f s" % (time.monotonic() - t0))
        current = 'section[data-computer="%s"] button.panel.current' % name(2)
        wait_for("the page shows it", lambda: [b.text(e) for e in b.find(current)] == ["A320"],
                 3)
        check(True, "the page marks A320 as PC 2's panel")
        png = base64.b64decode(b.s("GET", "/screenshot"))
        with open(screenshot, "wb") as f:
            f.write(png)
        check(png[:8] == b"\x89PNG\r\n\x1a\n", "screenshot written to %s" % screenshot)
    finally:
        b.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the folder of the vantrel program")
    parser.add_argument("--browser", action="store_true")
    parser.add_argument("--screenshot", default="remote-page.png")
    args = parser.parse_args()

    if os.environ.get(INSIDE) != "1":
        if os.geteuid() != 0 or not shutil.which("unshare") or not shutil.which("ip"):
            print("skipped: needs root, unshare and ip for private network namespaces")
            return 77
        if args.browser and not (shutil.which("chromedriver") and shutil.which("chromium")):
            print("skipped: chromium and chromedriver are not installed")
            return 77
        env = dict(os.environ, **{INSIDE: "1"})
        return subprocess.call(["unshare", "-n", sys.executable, os.path.abspath(__file__)] +
                               sys.argv[1:], env=env)

    # Only loopback here: nothing reaches a real interface.
    with open("/proc/self/net/dev") as f:
        links = [line.split(":")[0].strip() for line in f if ":" in line]
    if links != ["lo"]:
        print("not inside a private network namespace:", links)
        return 1
    sh("ip link set lo up")
    sh("ip link add br0 type bridge mcast_snooping 0")
    sh("ip addr add 10.77.0.254/24 dev br0 && ip addr add 10.77.0.253/24 dev br0")
    sh("ip link set br0 up")

    root = tempfile.mkdtemp(prefix="vantrel-cockpit-")
    programs = []
    try:
        for i in ALL:
            home = make_home(root, i, page=i != QUIET)
            go = os.path.join(root, "go%d" % i)
            script = ('hostname %s; while [ ! -e "%s" ]; do sleep 0.05; done; '
                      'ip link set lo up && ip link set eth0 up && '
                      'ip addr add %s/24 dev eth0 && ip route add 224.0.0.0/4 dev eth0 && '
                      'exec "$0" start' % (name(i), go, address(i)))
            env = dict(os.environ, APPDATA=home, QT_QPA_PLATFORM="offscreen")
            env.pop(INSIDE, None)
            log = open(os.path.join(root, "pc%d.log" % i), "w")
            p = subprocess.Popen(["unshare", "-u", "-n", "sh", "-c", script,
                                  os.path.join(args.bin, "vantrel")],
                                 env=env, stdout=log, stderr=subprocess.STDOUT)
            programs.append(p)
            own = os.readlink("/proc/self/ns/net")
            wait_for("PC %d in a namespace of its own" % i,
                     lambda: os.readlink("/proc/%d/ns/net" % p.pid) != own, 10)
            sh("ip link add veth%d type veth peer name eth0 netns %d" % (i, p.pid))
            sh("ip link set veth%d master br0 && ip link set veth%d up" % (i, i))
            open(go, "w").close()

        apis = [Api(i) for i in PCS]
        for a in apis:
            wait_for("PC %d serves its page" % a.i, lambda: a.call("GET", "/")[0] == 200, 60)
        check(True, "three programs serve their pages")
        api_tests(apis)
        roster_tests(apis)
        if args.browser:
            browser_tests(apis, root, args.screenshot)
        print("all checks passed")
        return 0
    except AssertionError as e:
        print("FAILED:", e)
        for i in ALL:
            with open(os.path.join(root, "pc%d.log" % i)) as f:
                print("--- pc%d.log ---\n%s" % (i, f.read()[-3000:]))
        return 1
    finally:
        for p in programs:
            p.send_signal(signal.SIGTERM)
        for p in programs:
            try:
                p.wait(15)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
