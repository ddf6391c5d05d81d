#!/usr/bin/python3
"""hcinstall --serve end to end in headless Chromium: the page loads, the
directory dialog appears, the person drags it by its caption, types a
directory into the field and clicks Install at the button's place on the
screen, and the run ends with the viewer installed there and the summary on
the page.

Also measures the time from a press on the screen to the changed picture on
the page, alone and while a looping client asks for the state and the screen
100 times a second.

usage: live_page_test.py HCINSTALL WORKDIR [--screenshot PNG]
(PNG: the page in the dialog; the page at the end goes beside it as ...-end.png)
Exit code 77 (skipped) when Chromium, its driver or Selenium is missing.
"""
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

SKIP = 77
CHROMIUM = shutil.which("chromium")
DRIVER = shutil.which("chromedriver")
try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    webdriver = None


def fail(why):
    print("FAIL: " + why)
    sys.exit(1)


def fetch(url, timeout=5):
    with urllib.request.urlopen(url, timeout=timeout) as r:
        return r.status, r.read()


def state(base, token):
    return json.loads(fetch(f"{base}/state?token={token}")[1])


def window(st, text):
    for w in st["windows"]:
        if w["text"] == text:
            return w
    fail(f"no window {text!r} in the state")


def centre(rect):
    return (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2


class Looper(threading.Thread):
    """A client that asks for the state and the screen, 100 requests a second,
    for a bounded number of requests, on 127.0.0.1 only."""

    def __init__(self, base, token, total=600, rate=100):
        super().__init__(daemon=True)
        self.base, self.token, self.total, self.rate = base, token, total, rate
        self.statuses, self.latencies = {}, []

    def run(self):
        assert self.base.startswith("http://127.0.0.1:")
        start = time.monotonic()
        for i in range(self.total):
            path = "/state" if i % 2 == 0 else "/screen.png"
            t0 = time.monotonic()
            try:
                status, _ = fetch(f"{self.base}{path}?token={self.token}")
            except urllib.error.HTTPError as e:
                status = e.code
            except Exception:  # noqa: BLE001 - counted as a failure
                status = "error"
            self.latencies.append((time.monotonic() - t0) * 1000)
            self.statuses[status] = self.statuses.get(status, 0) + 1
            wait = start + (i + 1) / self.rate - time.monotonic()
            if wait > 0:
                time.sleep(wait)
        self.seconds = time.monotonic() - start


# Times, in the page, from a press on the screen to the load of the next picture.
INSTALL_PROBE = """
window.__probe = [];
const img = document.getElementById('screen');
let pressedAt = null, before = null;
img.addEventListener('mousedown', () => { pressedAt = performance.now(); before = img.dataset.screen; }, true);
img.addEventListener('load', () => {
  if (pressedAt !== null && img.dataset.screen !== before) {
    window.__probe.push(performance.now() - pressedAt);
    pressedAt = null;
  }
});
"""


def press_times(driver, img, point, away, rounds):
    """Presses on `point` and releases at `away` (no click), `rounds` times;
    returns the press-to-picture times in milliseconds."""
    driver.execute_script("window.__probe = [];")
    for _ in range(rounds):
        n = len(driver.execute_script("return window.__probe;"))
        ActionChains(driver).move_to_element_with_offset(img, point[0] - 320, point[1] - 240).click_and_hold().perform()
        WebDriverWait(driver, 5).until(lambda d: len(d.execute_script("return window.__probe;")) > n)
        ActionChains(driver).move_to_element_with_offset(img, away[0] - 320, away[1] - 240).release().perform()
        time.sleep(0.3)  # the page polls the released picture
    return driver.execute_script("return window.__probe;")


def summary_of(times):
    times = sorted(times)
    return f"median {statistics.median(times):.0f} ms, max {times[-1]:.0f} ms over {len(times)} presses"


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    tool, work = sys.argv[1], sys.argv[2]
    shot = sys.argv[sys.argv.index("--screenshot") + 1] if "--screenshot" in sys.argv else None
    if not (CHROMIUM and DRIVER and webdriver):
        print("skipped: chromium, chromedriver or python3-selenium is missing")
        return SKIP
    os.makedirs(work, exist_ok=True)
    machine = os.path.join(work, "live-machine")
    shutil.rmtree(machine, ignore_errors=True)
    server = subprocess.Popen([tool, "--machine", machine, "--ask-dir", "--serve", "0"], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
    profile = tempfile.mkdtemp(prefix="hc-chromium-", dir=work)
    driver = None
    try:
        line = server.stdout.readline().strip()
        prefix = "Serving the machine at "
        if not line.startswith(prefix):
            fail(f"unexpected first line {line!r}")
        url = line[len(prefix):]
        base, token = url.split("/?token=")
        if not base.startswith("http://127.0.0.1:") or len(token) != 32:
            fail(f"unexpected address {url}")

        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for arg in ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                    "--window-size=1400,1000"]:
            options.add_argument(arg)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        driver = webdriver.Chrome(service=Service(DRIVER), options=options)
        driver.get(url)
        wait = WebDriverWait(driver, 20)
        wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-state") == "dialog")
        img = driver.find_element(By.ID, "screen")
        wait.until(lambda d: d.execute_script("return arguments[0].complete && arguments[0].naturalWidth", img) == 640)
        if "Waiting in a dialog" not in driver.find_element(By.ID, "state").text:
            fail("the page does not say it waits in a dialog")
        driver.execute_script(INSTALL_PROBE)

        st = state(base, token)
        field = window(st, "C:\\DAZARUZI")
        other = window(st, "Do Not Install")
        away = (other["rect"][2] + 20, other["rect"][3] + 8)  # the dialog's own client area

        # The press-to-picture time: a press on Do Not Install shows it pushed
        # (released beside it, so it is not clicked).
        alone = press_times(driver, img, centre(other["rect"]), away, 8)
        looper = Looper(base, token)
        looper.start()
        time.sleep(0.5)
        loaded = press_times(driver, img, centre(other["rect"]), away, 8)
        looper.join()
        p50 = statistics.median(looper.latencies)
        p99 = sorted(looper.latencies)[int(len(looper.latencies) * 0.99) - 1]
        print(f"press to changed screen: {summary_of(alone)}")
        print(f"with 100 requests/s beside it: {summary_of(loaded)}")
        print(f"the looping client: {looper.total} requests in {looper.seconds:.1f} s, statuses {looper.statuses}, "
              f"latency median {p50:.1f} ms, 99th percentile {p99:.1f} ms")
        if looper.statuses.get(200) != looper.total:
            fail(f"the looping client was refused: {looper.statuses}")

        # The dialog dragged by its caption: the page sends the moves while
        # the button is held, and the machine moves the dialog on release.
        d = window(st, "Installation Directory")["rect"]
        cx, cy = (d[0] + d[2]) // 2 - 320, d[1] + 12 - 240
        chain = ActionChains(driver).move_to_element_with_offset(img, cx, cy).click_and_hold()
        for step in range(1, 6):
            chain.pause(0.08).move_to_element_with_offset(img, cx - 8 * step, cy + 6 * step)
        chain.pause(0.08).release().perform()
        moved = [d[0] - 40, d[1] + 30]
        wait.until(lambda _: window(state(base, token), "Installation Directory")["rect"][:2] == moved)
        print(f"the dialog dragged from {d[:2]} to {moved}")

        # The directory: click at the end of the field's text, select it all
        # with Shift+Home, type over it.
        field = window(state(base, token), "C:\\DAZARUZI")
        r = field["rect"]
        ActionChains(driver).move_to_element_with_offset(img, r[2] - 10 - 320, (r[1] + r[3]) // 2 - 240).click().perform()
        ActionChains(driver).send_keys(Keys.END).key_down(Keys.SHIFT).send_keys(Keys.HOME).key_up(Keys.SHIFT).perform()
        ActionChains(driver).send_keys("C:\\LIVEDIR").perform()
        wait.until(lambda d: any(w["text"] == "C:\\LIVEDIR" for w in state(base, token)["windows"]))
        if shot:
            time.sleep(0.6)  # the page shows the typed text
            driver.save_screenshot(shot)

        install = window(state(base, token), "Install")
        x, y = centre(install["rect"])
        ActionChains(driver).move_to_element_with_offset(img, x - 320, y - 240).click().perform()
        wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-state") == "ended")
        wait.until(lambda d: d.find_element(By.ID, "summary").is_displayed())
        text = driver.find_element(By.ID, "summary").text
        if "C:\\LIVEDIR\\DAZARUZI.EXE" not in text:
            fail("the summary on the page does not name the installed viewer:\n" + text)
        if "exit code 0" not in driver.find_element(By.ID, "state").text:
            fail("the page does not show the run's end")
        if not os.path.isfile(os.path.join(machine, "C", "LIVEDIR", "DAZARUZI.EXE")):
            fail("the viewer is not on the machine's drive")
        wait.until(lambda d: "\"event\":\"Quit\"" in d.find_element(By.ID, "transcript").text)
        if shot:
            end = shot[:-4] + "-end.png" if shot.endswith(".png") else shot + "-end"
            driver.save_screenshot(end)
            print(f"page saved as {shot} and {end}")
        print("the run ended with the viewer installed in C:\\LIVEDIR")
    finally:
        if driver:
            driver.quit()
        server.send_signal(signal.SIGTERM)
        try:
            code = server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            fail("the server did not stop on SIGTERM")
        shutil.rmtree(profile, ignore_errors=True)
    if code != 0:
        fail(f"hcinstall exited with {code}: {server.stderr.read()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
