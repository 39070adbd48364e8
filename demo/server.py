#!/usr/bin/env python3
"""A small HTTPS server that plays a Tessera server: its gallery, sign-in by cookie, the two API
paths the app's probe asks, the update page, and the pages a browser view meets (subframe,
downloads, a link to another host, a new window, an upload form, alert and confirm); and the Mac
app's update feed at /appcast.xml.

Standard library only; the self-signed certificate is made with the openssl command at the first
start and kept in the state directory.

Tests steer it per request through STATE_DIR/config.json (read on every request; also written by
POST /_demo/config) and read what it saw in STATE_DIR/requests.jsonl (also GET /_demo/log; POST
/_demo/reset empties it). Config keys, all optional:
  user          signed-in user's name, or null: nobody is signed in even with a session cookie
  role          that user's role ("administrator", "member", ...)
  version       the available server update, or null / "" for none
  signedOut     how the session answers nobody: "401" (default) or "200" (200 without "user")
  appVersion    the Mac app's newest release in /appcast.xml, or null / "" for an empty feed
  appBuild      that release's build number (sparkle:version; default: appVersion)
  appcastDelay  seconds /appcast.xml waits before it answers (default 0)
  requireCookie false: the session answers the user without a session cookie too
  override      {"/api/v1/auth/session": {"status": 302, "location": "...", "body": "...",
                 "type": "text/html"}, ...}: exact answers for paths, first of all
"""

import argparse
import ctypes
import hashlib
import html
import http.server
import json
import os
import secrets
import signal
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

COOKIE = "tessera_session"


def make_certificate(directory, host):
    """A self-signed certificate for host (and localhost, 127.0.0.1) in directory. Made once and
    kept there: a restarted demo is the server the app already trusts, until it nears expiry."""
    cert, key = os.path.join(directory, "cert.pem"), os.path.join(directory, "key.pem")
    names = {f"DNS:{host}", "DNS:localhost", "IP:127.0.0.1"}
    if all(c.isdigit() or c == "." for c in host):
        names.add(f"IP:{host}")
    san = ",".join(sorted(names))
    made_for = os.path.join(directory, "cert.names")
    try:
        with open(made_for) as f:
            same_names = f.read().strip() == san
        fresh = subprocess.run(["openssl", "x509", "-noout", "-checkend", "86400", "-in", cert],
                               capture_output=True).returncode == 0
        if same_names and fresh and os.path.exists(key):
            return cert, key
    except OSError:
        pass
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-days", "825", "-subj", f"/CN={host}",
         "-addext", "subjectAltName=" + san,
         "-addext", "basicConstraints=critical,CA:FALSE",
         "-keyout", key, "-out", cert],
        check=True, capture_output=True)
    with open(made_for, "w") as f:
        f.write(san + "\n")
    return cert, key


def fingerprint(cert):
    """The SHA-256 of the certificate's DER bytes as Keychain Access shows it: 32 pairs of
    uppercase hex digits separated by spaces."""
    with open(cert) as f:
        der = ssl.PEM_cert_to_DER_cert(f.read())
    digest = hashlib.sha256(der).hexdigest().upper()
    return " ".join(digest[i:i + 2] for i in range(0, len(digest), 2))


class Demo:
    def __init__(self, state_dir, defaults):
        self.state_dir = state_dir
        self.defaults = defaults
        self.sessions = set()
        self.lock = threading.Lock()

    @property
    def config_path(self):
        return os.path.join(self.state_dir, "config.json")

    @property
    def log_path(self):
        return os.path.join(self.state_dir, "requests.jsonl")

    def config(self):
        merged = dict(self.defaults)
        try:
            with open(self.config_path, encoding="utf-8") as f:
                merged.update(json.load(f))
        except FileNotFoundError:
            pass
        except ValueError as e:
            print(f"demo: unreadable config: {e}", file=sys.stderr)
        return merged

    def set_config(self, values):
        tmp = self.config_path + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(values, f)
        os.replace(tmp, self.config_path)

    def log(self, entry):
        with self.lock, open(self.log_path, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")

    def read_log(self):
        try:
            with open(self.log_path, encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def reset_log(self):
        with self.lock:
            open(self.log_path, "w").close()


PAGE = """<!doctype html>
<html lang="ru"><head><meta charset="utf-8"><title>{title}</title>
<style>body{{font-family:sans-serif;margin:0}}.workspace-shell{{padding:16px}}
.gallery{{display:flex;gap:12px;flex-wrap:wrap}}.gallery-card{{width:160px;border:1px solid #ccc;
border-radius:6px;padding:6px}}.thumbnail-placeholder{{height:90px;background:#eee;display:flex;
align-items:center;justify-content:center}}nav a,nav button{{margin-right:10px}}</style>
</head><body>
{body}
</body></html>
"""

CARDS = [
    ("card-photo", "photo", "Фото", "sunset.jpg"),
    ("card-video", "video", "Видео", "holiday.mp4"),
    ("card-other", "other", "Файл", "notes.txt"),
]


def gallery_body(user):
    cards = "\n".join(
        f'<div class="gallery-card" id="{ident}" data-kind="{kind}">'
        f'<div class="thumbnail-placeholder"><span>{label}</span>'
        f'<div class="duration"><span>0:42</span></div></div>'
        f'<div class="tile-name">{name}</div></div>'
        for ident, kind, label, name in CARDS)
    who = f"Вошли как {html.escape(user)}" if user else '<a href="/signin">Войти</a>'
    return f"""<div class="workspace-shell">
<header><b>Tessera</b> · {who}</header>
<nav>
<a id="download" href="/files/report.txt">Скачать отчёт</a>
<a id="broken" href="/files/archive.zip">Скачать архив (обрыв связи)</a>
<a id="video" href="/files/video.mp4">Скачать видео (400 МБ)</a>
<button id="blob" onclick="blobDownload()">Скачать заметку</button>
<a id="elsewhere" href="https://example.org/">Другой сайт</a>
<a id="new-window" href="/account/settings/updates/" target="_blank">В новом окне</a>
<button id="open-window" onclick="window.open('/account/settings/updates/')">window.open</button>
<button id="alert" onclick="alert('Привет от Tessera')">alert</button>
<button id="confirm" onclick="document.getElementById('answer').textContent=
 confirm('Удалить файл?')?'да':'нет'">confirm</button><span id="answer"></span>
<a id="updates" href="/account/settings/updates/">Обновления</a>
<a id="frame" href="/frame">Вложенная страница</a>
</nav>
<form id="upload" action="/upload" method="post" enctype="multipart/form-data">
<input type="file" name="file" multiple><button type="submit">Загрузить</button></form>
<p class="tile-name" id="loose-name">Подпись вне карточки</p>
<div class="gallery">
{cards}
</div>
</div>
<script>
function blobDownload() {{
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob(['Заметка из Tessera\\n'], {{type: 'text/plain'}}));
  a.download = 'note.txt';
  document.body.appendChild(a);
  a.click();
  a.remove();
}}
</script>"""


MARKERS = ("workspace-shell", "coffer-page", "coffer-shell", "coffer-interior")

# A marker page also shadows what the probe uses, in the page's own world.
HOSTILE = ("<script>var api='https://wrong.invalid/';"
           "window.fetch=()=>Promise.reject(new Error('the page world fetch'))</script>")


SPARKLE = "http://www.andymatuschak.org/xml-namespaces/sparkle"


def appcast(base, version, build):
    """The update feed: the newest release, and an older one below it."""
    def item(short, build):
        s, b = html.escape(short), html.escape(build)
        return (f"<item><title>Tessera для Mac {s}</title>"
                f"<pubDate>Mon, 01 Jan 2024 00:00:00 +0000</pubDate>"
                f"<sparkle:version>{b}</sparkle:version>"
                f"<sparkle:shortVersionString>{s}</sparkle:shortVersionString>"
                f"<sparkle:minimumSystemVersion>12.0</sparkle:minimumSystemVersion>"
                f'<enclosure url="{html.escape(base)}/files/Tessera-{s}.zip" sparkle:version="{b}"'
                f' sparkle:shortVersionString="{s}" sparkle:edSignature="ZGVtbw==" length="1024"'
                f' type="application/octet-stream"/></item>')
    items = (item(version, build or version) + item("0.9.0", "0.9.0")) if version else ""
    return (f'<?xml version="1.0" encoding="utf-8"?>\n<rss version="2.0" xmlns:sparkle="{SPARKLE}">'
            f"<channel><title>Tessera для Mac</title>{items}</channel></rss>\n")


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "TesseraDemo/1.0"
    protocol_version = "HTTP/1.1"
    demo: Demo = None

    def log_message(self, fmt, *args):
        if os.environ.get("TESSERA_DEMO_VERBOSE"):
            super().log_message(fmt, *args)

    # -- plumbing

    def cookies(self):
        jar = {}
        for part in (self.headers.get("Cookie") or "").split(";"):
            name, _, value = part.strip().partition("=")
            if name:
                jar[name] = value
        return jar

    def answer(self, status, body=b"", ctype="text/html; charset=utf-8", headers=()):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.status = status
        if not self.path.startswith("/_demo/"):
            self.record()  # before the client can see the answer, so a reader never misses it
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def broken_download(self):
        """An attachment whose connection drops after part of the body, so a download fails."""
        self.status = 200
        self.record()
        self.send_response(200)
        self.send_header("Content-Type", "application/zip")
        self.send_header("Content-Length", "1048576")
        self.send_header("Content-Disposition", 'attachment; filename="archive.zip"')
        self.end_headers()
        self.wfile.write(b"PK" + b"\0" * 4094)
        self.wfile.flush()
        time.sleep(0.5)  # the client has the headers and asks where to save before the end
        self.close_connection = True
        self.connection.shutdown(socket.SHUT_RDWR)

    def paced_download(self, query):
        """A large video made on the fly, sent at a pace a person can watch: `size` bytes (400 MB
        unless asked) at `rate` bytes a second (8 MB/s; 0 sends as fast as the connection takes)."""
        size = int((query.get("size") or [400 * 1000 * 1000])[0])
        rate = float((query.get("rate") or [8 * 1000 * 1000])[0])
        self.status = 200
        self.record()
        self.send_response(200)
        self.send_header("Content-Type", "video/mp4")
        self.send_header("Content-Length", str(size))
        self.send_header("Content-Disposition", 'attachment; filename="video.mp4"')
        self.end_headers()
        if self.command == "HEAD":
            return
        block = bytes(range(256)) * 1024  # 256 KiB, the same every time
        sent, start = 0, time.monotonic()
        try:
            while sent < size:
                n = min(len(block), size - sent)
                self.wfile.write(block[:n] if n < len(block) else block)
                sent += n
                if rate > 0:
                    ahead = sent / rate - (time.monotonic() - start)
                    if ahead > 0:
                        time.sleep(ahead)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True  # the client stopped it

    def page(self, title, body, status=200, headers=()):
        self.answer(status, PAGE.format(title=html.escape(title), body=body), headers=headers)

    def api_json(self, value, status=200):
        # Cacheable on purpose: only the client's own no-store keeps every probe on the wire.
        self.answer(status, json.dumps(value), "application/json",
                    [("Cache-Control", "private, max-age=3600"),
                     ("ETag", '"demo"'),
                     ("Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT")])

    def record(self):
        url = urllib.parse.urlsplit(self.path)
        self.demo.log({
            "time": round(time.time(), 3),
            "method": self.command,
            "path": url.path,
            "query": url.query,
            "cookie": self.headers.get("Cookie", ""),
            "session": self.cookies().get(COOKIE, ""),
            "cacheControl": self.headers.get("Cache-Control", ""),
            "pragma": self.headers.get("Pragma", ""),
            "ifNoneMatch": self.headers.get("If-None-Match", ""),
            "ifModifiedSince": self.headers.get("If-Modified-Since", ""),
            "origin": self.headers.get("Origin", ""),
            "secFetchMode": self.headers.get("Sec-Fetch-Mode", ""),
            "status": self.status,
        })

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        self.handle_request()

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.body = self.rfile.read(length) if length else b""
        self.handle_request()

    def handle_request(self):
        url = urllib.parse.urlsplit(self.path)
        path, query = url.path, url.query
        if path.startswith("/_demo/"):
            return self.control(path)
        self.route(path, urllib.parse.parse_qs(query))

    def control(self, path):
        if path == "/_demo/log":
            return self.answer(200, json.dumps(self.demo.read_log()), "application/json")
        if path == "/_demo/reset" and self.command == "POST":
            self.demo.reset_log()
            return self.answer(204)
        if path == "/_demo/config" and self.command == "POST":
            try:
                self.demo.set_config(json.loads(self.body or b"{}"))
            except ValueError as e:
                return self.answer(400, str(e), "text/plain")
            return self.answer(204)
        if path == "/_demo/config":
            return self.answer(200, json.dumps(self.demo.config()), "application/json")
        self.answer(404, "unknown control", "text/plain")

    # -- the server's pages and API

    def signed_in_user(self, config):
        if not config.get("user"):
            return None
        if config.get("requireCookie", True) and self.cookies().get(COOKIE) not in self.demo.sessions:
            return None
        return {"name": config["user"], "role": config.get("role", "member")}

    def route(self, path, query):
        config = self.demo.config()
        override = (config.get("override") or {}).get(path)
        if override:
            headers = [("Location", override["location"])] if "location" in override else []
            return self.answer(int(override.get("status", 200)), override.get("body", ""),
                               override.get("type", "text/html; charset=utf-8"), headers)
        user = self.signed_in_user(config)
        nxt = (query.get("next") or ["/"])[0]
        if not nxt.startswith("/"):
            nxt = "/"

        if path == "/api/v1/auth/session":
            if user:
                return self.api_json({"user": user})
            if str(config.get("signedOut", "401")) == "200":
                return self.api_json({"authenticated": False})
            return self.api_json({"error": "not signed in"}, 401)
        if path == "/api/v1/updates/status":
            if not user or user["role"] != "administrator":
                return self.api_json({"error": "forbidden"}, 403)
            version = config.get("version")
            available = {"version": version, "notes": "Исправления и улучшения"} if version else None
            return self.api_json({"current": "2.3.1", "available": available})
        if path.startswith("/api/"):
            return self.api_json({"error": "not found"}, 404)

        if path == "/signin":
            token = secrets.token_hex(16)
            self.demo.sessions.add(token)
            return self.answer(302, "", headers=[
                ("Location", nxt),
                ("Set-Cookie", f"{COOKIE}={token}; Path=/; Secure; HttpOnly; SameSite=Lax")])
        if path == "/signout":
            self.demo.sessions.discard(self.cookies().get(COOKIE))
            return self.answer(302, "", headers=[
                ("Location", nxt),
                ("Set-Cookie", f"{COOKIE}=; Path=/; Secure; HttpOnly; Max-Age=0")])

        if path in ("/", "/gallery"):
            return self.page("Tessera", gallery_body(user and user["name"]))
        if path.startswith("/marker/"):
            cls = path[len("/marker/"):]
            if cls in MARKERS:
                return self.page(cls, f'{HOSTILE}<div class="{cls}">{cls}</div>')
            return self.page("без разметки", f'{HOSTILE}<div class="workspace">без разметки</div>')
        if path == "/global-s":
            # A classic page script with a top-level binding named like the style script's own.
            return self.page("Глобальная s", '<script>const s = "страница";</script>'
                             + gallery_body(user and user["name"]))
        if path == "/frame":
            return self.page("Рамка", '<p>Страница с вложенной</p>'
                             '<iframe id="sub" src="/gallery" width="900" height="500"></iframe>')
        if path == "/appcast.xml":
            time.sleep(float(config.get("appcastDelay") or 0))
            base = f"https://{self.headers.get('Host', '')}"
            return self.answer(200, appcast(base, config.get("appVersion"), config.get("appBuild")),
                               "application/rss+xml; charset=utf-8")
        if path == "/account/settings/updates/":
            version = config.get("version")
            text = (f"Доступна версия {html.escape(version)}" if version else "Обновлений нет")
            return self.page("Обновления", f'<div class="workspace-shell"><h1>Обновления сервера'
                             f'</h1><p id="status">{text}</p></div>')
        if path == "/account/settings/certificate/":
            # What a person compares with the app's question before trusting this server.
            return self.page("Сертификат", '<div class="workspace-shell"><h1>Сертификат сервера'
                             '</h1><p>Отпечаток SHA-256 сертификата, который предъявляет этот '
                             'сервер:</p><p id="fingerprint"><code>'
                             f'{html.escape(self.demo.fingerprint)}</code></p></div>')
        if path == "/files/report.txt":
            return self.answer(200, "Отчёт Tessera\n", "text/plain; charset=utf-8",
                               [("Content-Disposition", 'attachment; filename="report.txt"')])
        if path == "/files/archive.zip":
            return self.broken_download()
        if path == "/files/video.mp4":
            return self.paced_download(query)
        if path == "/held":
            # Answers only after a long while, so a client can stop a load surely under way.
            time.sleep(30)
            return self.page("Дождались", "<p>Ответ пришёл</p>")
        if path == "/upload" and self.command == "POST":
            size = len(getattr(self, "body", b""))
            return self.page("Загружено", f'<div class="workspace-shell"><p id="uploaded">'
                             f'Получено байт: {size}</p></div>')
        self.page("Не найдено", "<p>Нет такой страницы</p>", 404)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, handler):
        if ":" in address[0]:
            self.address_family = socket.AF_INET6
        super().__init__(address, handler)


def announce(host, port, url):
    """Announces the server by DNS-SD when Avahi runs; quietly does nothing otherwise."""
    if not shutil.which("avahi-publish-service"):
        return None
    try:
        return subprocess.Popen(
            ["avahi-publish-service", "Tessera demo", "_tessera._tcp", str(port), f"url={url}"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except OSError:
        return None


def previous_port(state_dir):
    try:
        with open(os.path.join(state_dir, "url")) as f:
            return urllib.parse.urlsplit(f.read().strip()).port or 0
    except (OSError, ValueError):
        return 0


def exit_with_parent():
    """A test killed on its time-out leaves no server behind: the kernel sends SIGTERM here."""
    parent = os.getppid()
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_PDEATHSIG = 1
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)
    if os.getppid() != parent:  # the parent went before the request was made
        sys.exit(0)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bind", default="127.0.0.1", help="address to listen on")
    ap.add_argument("--port", type=int, default=0, help="0: any free port")
    ap.add_argument("--host", default="127.0.0.1", help="host name in the URL and certificate")
    ap.add_argument("--state-dir", help="certificate, config.json and requests.jsonl (default: temp)")
    ap.add_argument("--user", default="anna")
    ap.add_argument("--role", default="administrator")
    ap.add_argument("--version", default="2.4.0", help="available server update, '' for none")
    ap.add_argument("--app-version", default="1.1.0",
                    help="the Mac app's newest release in /appcast.xml, '' for none")
    ap.add_argument("--signed-out", default="401", choices=["401", "200"])
    ap.add_argument("--announce", action="store_true", help="DNS-SD announcement if Avahi runs")
    ap.add_argument("--exit-with-parent", action="store_true",
                    help="end when the process that started it ends, however it ends (for tests)")
    args = ap.parse_args()
    if args.exit_with_parent:
        exit_with_parent()

    state_dir = args.state_dir or tempfile.mkdtemp(prefix="tessera-demo-")
    os.makedirs(state_dir, exist_ok=True)
    cert, key = make_certificate(state_dir, args.host)
    demo = Demo(state_dir, {"user": args.user, "role": args.role, "version": args.version,
                            "signedOut": args.signed_out, "appVersion": args.app_version})
    demo.reset_log()
    demo.fingerprint = fingerprint(cert)
    Handler.demo = demo

    # Restarted on the same state directory, the demo takes its former port where it is free, so
    # the address the app stored still reaches it.
    port = args.port or previous_port(state_dir)
    try:
        httpd = Server((args.bind, port), Handler)
    except OSError:
        if port == args.port:
            raise
        httpd = Server((args.bind, args.port), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    # The handshake happens in the request thread, so a stalled client holds up no one else.
    httpd.socket = context.wrap_socket(httpd.socket, server_side=True,
                                       do_handshake_on_connect=False)
    port = httpd.server_address[1]
    host = f"[{args.host}]" if ":" in args.host else args.host
    url = f"https://{host}:{port}"
    with open(os.path.join(state_dir, "url"), "w") as f:
        f.write(url + "\n")
    publisher = announce(args.host, port, url) if args.announce else None
    # Stopped like a service: the announcement goes with the server.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print(f"READY {url} {state_dir}", flush=True)
    try:
        httpd.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        if publisher:
            publisher.terminate()
            try:
                publisher.wait(timeout=5)
            except subprocess.TimeoutExpired:
                publisher.kill()
        httpd.server_close()


if __name__ == "__main__":
    main()
