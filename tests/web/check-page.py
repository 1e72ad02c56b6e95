#!/usr/bin/python3
"""The page in headless Chromium, driven by Selenium: it loads with no console error; a key played with
the pointer makes sound (the worklet's samples, finite and not silent) and released, the sound ends; a
value typed into a control reaches the engine (its readback) and shows its value text; every factory
preset loads; a bounce is the renderer's file for the same settings and seed; a hostile state
is refused with a message and changes nothing; a browser without WebAssembly is told so. A screenshot
of the page is kept beside the site (page.png).
    check-page.py SITE_DIR BLORBS_RENDER"""
import base64, functools, http.server, os, pathlib, struct, subprocess, sys, tempfile, threading, time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

site, renderer = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2]).resolve()
failures = []


def check(ok, what):
    print(("ok       " if ok else "FAILED   ") + what)
    if not ok:
        failures.append(what)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve():
    handler = functools.partial(QuietHandler, directory=str(site))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def browser(*extra):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--autoplay-policy=no-user-gesture-required",
                     "--window-size=1200,1000", "--disable-gpu", *extra):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def wait_for(driver, script, seconds=20.0):
    end = time.time() + seconds
    while time.time() < end:
        value = driver.execute_script("return " + script)
        if value:
            return value
        time.sleep(0.1)
    return driver.execute_script("return " + script)


def data_chunk(wav):
    at = 12
    while at + 8 <= len(wav):
        chunk, size = wav[at:at + 4], struct.unpack("<I", wav[at + 4:at + 8])[0]
        if chunk == b"data":
            return wav[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    return None


server = serve()
address = "http://127.0.0.1:%d/" % server.server_address[1]
driver = browser()
try:
    driver.get(address)
    check(wait_for(driver, "window.blorbsPage && window.blorbsPage.ready"),
          "the page starts its engine in the worklet: %s" % driver.find_element(By.ID, "status").text)
    driver.find_element(By.ID, "start").click()
    check(wait_for(driver, "window.blorbsPage.context.state === 'running'"), "the sound starts")
    check(driver.execute_script("return window.blorbsPage.moduleFile") == "blorbs-simd.wasm", "Chromium gets the SIMD build")

    # A key held with the pointer sounds; released, the sound ends within the release and the bubbles' tails.
    key = driver.find_element(By.CSS_SELECTOR, ".key[data-note='60']")
    ActionChains(driver).click_and_hold(key).perform()
    sounding = wait_for(driver, "window.blorbsPage.level > -60 && window.blorbsPage.finite", 5)
    check(bool(sounding), "a held key sounds: %s dBFS, every sample finite" % driver.execute_script("return window.blorbsPage.level"))
    ActionChains(driver).release(key).perform()
    check(wait_for(driver, "!(window.blorbsPage.level > -120)", 8), "released, it falls silent")

    # Hold keeps a released note sounding until it is switched off; Panic ends everything.
    driver.find_element(By.ID, "hold").click()
    ActionChains(driver).click_and_hold(key).perform()
    wait_for(driver, "window.blorbsPage.level > -60", 5)
    ActionChains(driver).release(key).perform()
    time.sleep(3)
    check(bool(wait_for(driver, "window.blorbsPage.level > -60", 3)), "with Hold on, a released key sounds on")
    driver.find_element(By.ID, "hold").click()
    check(wait_for(driver, "!(window.blorbsPage.level > -120)", 8), "Hold off lets it go")
    driver.find_element(By.ID, "hold").click()
    ActionChains(driver).click_and_hold(key).release(key).perform()
    wait_for(driver, "window.blorbsPage.level > -60", 5)
    driver.find_element(By.ID, "panic").click()
    check(wait_for(driver, "!(window.blorbsPage.level > -120)", 8) and not driver.find_element(By.ID, "hold").is_selected(),
          "Panic ends the held note and switches Hold off")

    # The computer keys play from middle C, as in the stand-alone.
    ActionChains(driver).key_down("a").perform()
    check(wait_for(driver, "document.querySelector(\".key[data-note='60']\").classList.contains('down')", 2), "A plays middle C")
    ActionChains(driver).key_up("a").perform()
    check(wait_for(driver, "!document.querySelector(\".key[data-note='60']\").classList.contains('down')", 2), "and lets it go")

    # A value typed into a control reaches the engine and reads back in its unit.
    box = driver.find_element(By.ID, "value-rate")
    box.send_keys(Keys.CONTROL, "a")
    box.send_keys("250 ms" + Keys.ENTER)
    check(wait_for(driver, "Math.abs(window.blorbsPage.values.rate - 0.25) < 1e-6", 5), "Rate typed as 250 ms reaches the engine")
    check(box.get_attribute("value") == "250 ms", "and shows 250 ms (%s)" % box.get_attribute("value"))
    # Text that is no value leaves a value as a preset set it last (Radius BW, whose range starts at 0).
    Select(driver.find_element(By.ID, "preset")).select_by_value("heavy-rain")
    wait_for(driver, "Math.abs(window.blorbsPage.values.radiusBW - 0.45) < 1e-6", 5)
    spread = driver.find_element(By.ID, "value-radiusBW")
    spread.send_keys(Keys.CONTROL, "a")
    spread.send_keys("fast" + Keys.ENTER)
    time.sleep(0.3)
    check(spread.get_attribute("value") == "0.45" and abs(driver.execute_script("return window.blorbsPage.values.radiusBW") - 0.45) < 1e-6,
          "text that is no value leaves Radius BW as it was (%s)" % spread.get_attribute("value"))

    # Every factory preset loads: the engine in the worklet holds the preset's values.
    select = Select(driver.find_element(By.ID, "preset"))
    slugs = [o.get_attribute("value") for o in select.options if o.get_attribute("value")]
    check(len(slugs) == 12, "twelve factory presets listed")
    for slug in slugs:
        select.select_by_value(slug)
        same = wait_for(driver, "(() => { const e = window.blorbsPage.blorbs.createEngine(48000, 1); e.loadPreset(%r);"
                                " const v = JSON.stringify(e.values()); e.destroy();"
                                " return v === JSON.stringify(window.blorbsPage.values); })()" % slug, 5)
        check(bool(same), "preset %s loads" % slug)

    # A bounce: the renderer's file for the same settings and seed.
    select.select_by_value("heavy-rain")
    for field, value in (("seed", "9"), ("hold-seconds", "1"), ("length", "2")):
        element = driver.find_element(By.ID, field)
        element.clear()
        element.send_keys(value)
    driver.find_element(By.ID, "bounce").click()
    wav = base64.b64decode(wait_for(driver, "window.blorbsPage.bounce && btoa(String.fromCharCode(...window.blorbsPage.bounce.wav.slice(0, 60)))") and
                           driver.execute_script("const b = window.blorbsPage.bounce.wav; let s = ''; for (let i = 0; i < b.length; i += 32768) s += String.fromCharCode(...b.subarray(i, i + 32768)); return btoa(s);"))
    state = base64.b64decode(driver.execute_script("return btoa(String.fromCharCode(...window.blorbsPage.bounce.state));"))
    with tempfile.TemporaryDirectory() as work:
        pathlib.Path(work, "settings.state").write_bytes(state)
        subprocess.run([str(renderer), "-q", "--state", "settings.state", "--seed", "9", "--hold", "1", "--length", "2",
                        "-o", "take.wav"], cwd=work, check=True, stdout=subprocess.DEVNULL)
        take = pathlib.Path(work, "take.wav").read_bytes()
    check(data_chunk(wav) and wav == take,
          "the bounce is blorbs-render's file byte for byte (%d bytes, %d of them audio)"
          % (len(take), len(data_chunk(take) or b"")))
    info = driver.find_element(By.ID, "bounce-info").text
    check("Seed 9" in info and "2 s" in info and "Heavy Rain" in info, "the bounce names its seed, length and preset")

    # A hostile state: refused whole with a message, nothing changed, the sound going on.
    before = driver.execute_script("return JSON.stringify(window.blorbsPage.values)")
    with tempfile.NamedTemporaryFile(suffix=".state", delete=False) as hostile:
        hostile.write(b"VC2!" + struct.pack("<I", 60) + b"<Parameters><PARAM id='rate' value='0.5'/><PARAM" + b"\0" * 8)
    driver.find_element(By.ID, "state-file").send_keys(hostile.name)
    message = wait_for(driver, "document.getElementById('state-message').textContent", 5)
    check("is not a Blorbs state" in (message or ""), "a hostile state is refused: " + str(message))
    time.sleep(0.3)
    check(driver.execute_script("return JSON.stringify(window.blorbsPage.values)") == before, "and nothing changes")
    os.unlink(hostile.name)

    # The page's saved settings load back.
    driver.execute_script("window.blorbsPage.settings.set('radius', 0.0123); document.getElementById('save-state').click();")
    saved = base64.b64decode(driver.execute_script("return btoa(String.fromCharCode(...window.blorbsPage.settings.saveState()))"))
    check(saved[:4] == b"VC2!", "the settings save as a state")

    errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
    errors += driver.execute_script("return window.blorbsPage.errors")
    check(not errors, "no console error: %s" % errors)
    driver.save_screenshot(str(site.parent / "page.png"))
finally:
    driver.quit()

# A browser without WebAssembly, or without the AudioWorklet, is told so plainly.
for missing in ("WebAssembly", "AudioWorkletNode"):
    driver = browser()
    try:
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": "delete window.%s;" % missing})
        driver.get(address)
        status = wait_for(driver, "document.getElementById('status').textContent.includes('cannot run')"
                                  " && document.getElementById('status').textContent", 10)
        check(bool(status), "without %s the page says it cannot run: %s" % (missing, status))
    finally:
        driver.quit()

server.shutdown()
print("check-page: %d of the page's checks failed" % len(failures) if failures else "check-page: the page does all it should")
sys.exit(1 if failures else 0)
