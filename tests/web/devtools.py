"""A small client of the browser's DevTools protocol over --remote-debugging-pipe: headless
chromium started with its protocol on file descriptors 3 (commands in) and 4 (replies out),
each message a JSON text ended by a zero byte. No network port, nothing downloaded."""

import base64
import json
import os
import subprocess
import tempfile
import time


class ProtocolError(Exception):
    pass


class Browser:
    def __init__(self, chromium, width=1100, height=900):
        self.profile = tempfile.TemporaryDirectory(prefix="fdpt-web-profile-")
        commands_read, self._commands = os.pipe()
        self._replies, replies_write = os.pipe()

        def onto_3_and_4():
            # Both ends first moved above 4, so that neither is closed by the other's dup2.
            a = os.dup(commands_read)
            b = os.dup(replies_write)
            os.dup2(a, 3)
            os.dup2(b, 4)

        arguments = [
            chromium, "--headless=new", "--remote-debugging-pipe", "--no-sandbox", "--no-first-run",
            "--no-default-browser-check", "--disable-gpu", "--disable-extensions", "--disable-sync",
            "--disable-background-networking", "--disable-component-update", "--mute-audio",
            "--user-data-dir=" + self.profile.name, f"--window-size={width},{height}", "about:blank",
        ]
        self.process = subprocess.Popen(arguments, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, preexec_fn=onto_3_and_4,
                                        close_fds=False)
        os.close(commands_read)
        os.close(replies_write)
        self._buffer = b""
        self._next_id = 0
        self.events = []
        targets = self.send("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.send("Target.attachToTarget", {"targetId": page["targetId"], "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "DOM"):
            self.call(domain + ".enable")
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        self.call("Emulation.setFocusEmulationEnabled", {"enabled": True})

    def close(self):
        try:
            self.send("Browser.close")
        except (ProtocolError, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._commands)
        os.close(self._replies)
        self.profile.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def _read_message(self, timeout):
        deadline = time.monotonic() + timeout
        while b"\0" not in self._buffer:
            if time.monotonic() > deadline:
                raise ProtocolError("no reply from the browser in %g s" % timeout)
            chunk = os.read(self._replies, 1 << 16)
            if not chunk:
                raise ProtocolError("the browser went away")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=None, timeout=60):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._commands, json.dumps(message).encode() + b"\0")
        while True:
            reply = self._read_message(timeout)
            if reply.get("id") == self._next_id:
                if "error" in reply:
                    raise ProtocolError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            if "method" in reply:
                self.events.append(reply)

    def call(self, method, params=None, timeout=60):
        """A command to the page."""
        return self.send(method, params, self.session, timeout)

    def wait_for_event(self, method, matches=lambda params: True, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            for index, event in enumerate(self.events):
                if event["method"] == method and matches(event.get("params", {})):
                    del self.events[index]
                    return event.get("params", {})
            if time.monotonic() > deadline:
                raise ProtocolError(f"no {method} in {timeout} s")
            reply = self._read_message(deadline - time.monotonic() + 1)
            if "method" in reply:
                self.events.append(reply)

    def evaluate(self, expression, timeout=60):
        """The value of a script expression in the page (a promise is waited for)."""
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, timeout)
        if "exceptionDetails" in result:
            raise ProtocolError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_until(self, expression, timeout=30):
        deadline = time.monotonic() + timeout
        while not self.evaluate(expression):
            if time.monotonic() > deadline:
                raise ProtocolError(f"not true in {timeout} s: {expression}")
            time.sleep(0.02)

    def open(self, url):
        self.events.clear()
        self.call("Page.navigate", {"url": url})
        self.wait_for_event("Page.loadEventFired")

    def set_files(self, selector, paths):
        root = self.call("DOM.getDocument")["root"]["nodeId"]
        node = self.call("DOM.querySelector", {"nodeId": root, "selector": selector})["nodeId"]
        self.call("DOM.setFileInputFiles", {"nodeId": node, "files": [str(p) for p in paths]})

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))

    def download_into(self, folder):
        self.send("Browser.setDownloadBehavior", {"behavior": "allowAndName", "downloadPath": str(folder),
                                                  "eventsEnabled": True})

    def wait_for_download(self, timeout=30):
        """The path of the next download once it is complete."""
        begun = self.wait_for_event("Browser.downloadWillBegin", timeout=timeout)
        done = self.wait_for_event("Browser.downloadProgress",
                                   lambda p: p.get("guid") == begun["guid"] and p.get("state") != "inProgress",
                                   timeout)
        if done["state"] != "completed":
            raise ProtocolError(f"download {done['state']}")
        return begun["guid"], begun.get("suggestedFilename")

    # Keys as the keyboard sends them: key names of the DOM, text for characters.
    KEYS = {
        "Enter": ("Enter", 13, "\r"), "Backspace": ("Backspace", 8, None), "Tab": ("Tab", 9, None),
        "Escape": ("Escape", 27, None), "Insert": ("Insert", 45, None), "Delete": ("Delete", 46, None),
        "ArrowLeft": ("ArrowLeft", 37, None), "ArrowRight": ("ArrowRight", 39, None),
        "ArrowUp": ("ArrowUp", 38, None), "ArrowDown": ("ArrowDown", 40, None),
        "Home": ("Home", 36, None), "End": ("End", 35, None),
    }
    MODIFIERS = {"Alt": 1, "Ctrl": 2, "Meta": 4, "Shift": 8}

    def press(self, key, modifiers=()):
        bits = sum(self.MODIFIERS[m] for m in modifiers)
        if key in self.KEYS:
            code, virtual, text = self.KEYS[key]
            params = {"key": key, "code": code, "windowsVirtualKeyCode": virtual, "modifiers": bits}
            if text and not modifiers:
                params["text"] = text
        else:
            params = {"key": key, "modifiers": bits, "windowsVirtualKeyCode": ord(key.upper()) if key.isalnum() else 0}
            if not modifiers or modifiers == ("Shift",):
                params["text"] = key
        self.call("Input.dispatchKeyEvent", dict(params, type="keyDown" if "text" in params else "rawKeyDown"))
        self.call("Input.dispatchKeyEvent", {"type": "keyUp", "key": params["key"], "modifiers": bits})
