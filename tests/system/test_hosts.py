# SPDX-License-Identifier: GPL-3.0-or-later
"""The README's configurations for nginx, Apache and Caddy, each taken out
of the README as written and run by the real server on 127.0.0.1, serve the
browser's folder as the project's test server does: the media types, the
compressed form that the browser's Accept-Encoding takes, byte for byte, the
headers, and "not modified" for a file the browser has.

The folder is made here with the names of the one that scripts/web writes,
as the README's table lists them: the page's own files from web/, the
licence, the icon and the screenshots as they are, and stand-ins for the
generated program files and icons, compressed as scripts/web compresses
them (only where they shrink). What the servers are
judged on is names, extensions and which forms lie beside a file, which this
folder has as the real one does, so the check runs in seconds on Debian 12
and 13 without building the program for the browser."""
import http.client
import os
import re
import socket
import subprocess
import textwrap

import pytest

from support.project import ROOT, is_root
from support.waits import GiveUp, wait_until
from support.web import CODINGS, HEADERS, POLICY, TYPES

ROOT_IN_README = "/var/www/bruchrechner"

# Where a file of the folder comes from: the project's own file of that name,
# or, for what the build makes, bytes of its kind.
PLACES = ["web", "resources", "docs", "."]
STAND_INS = {
    ".js": b"var Module = {};\n" + b"function f(a, b) { return a + b; }\n" * 4000,
    ".wasm": b"\0asm\1\0\0\0" + bytes(range(256)) * 2000,
    ".png": (ROOT / "docs/screenshot-web.png").read_bytes(),
}


def _folder_names():
    """The files of the browser's folder as the README's table names them."""
    text = (ROOT / "README.md").read_text()
    table = text[text.index("| File | What it is |", text.index("## In the browser")):]
    table = table[:table.index("\n\n")]
    names = [name for row in table.splitlines()[2:] for name in re.findall(r"`([^`]+)`", row.split(" | ")[0])]
    assert {"index.html", "bruchrechner.wasm", "LICENSE"} <= set(names), names
    return names


def _content(name):
    for place in PLACES:
        for candidate in (ROOT / place / name, ROOT / place / (name + ".in")):
            if candidate.is_file():
                return candidate.read_bytes()
    return STAND_INS[os.path.splitext(name)[1]]


# Each request: the path, and the Accept-Encoding sent (None: no such
# header). The coding expected is the first of CODINGS that the header names
# and that lies beside the file.
ACCEPT = [
    "gzip, deflate, br, zstd",  # Chromium's
    "gzip, deflate",  # WebKit's over plain HTTP
    "gzip",
    "identity",
    None,
]
PATHS = ["/"] + [f"/{name}" for name in _folder_names() + ["SHA256SUMS"]]
REQUESTS = [(path, accept) for path in PATHS for accept in ACCEPT]


def _compress(folder, name):
    """FILE.br and FILE.gz beside FILE, as scripts/web makes them, each only
    where it is smaller."""
    original = folder / name
    for suffix, command in ((".br", ["brotli", "-q", "11", "-c"]), (".gz", ["gzip", "-9", "-n", "-c"])):
        compressed = folder / (name + suffix)
        with open(original, "rb") as source, open(compressed, "wb") as target:
            subprocess.run(command, stdin=source, stdout=target, check=True)
        if compressed.stat().st_size >= original.stat().st_size:
            compressed.unlink()


@pytest.fixture(scope="module")
def folder(processes):
    dist = processes.temp_dir("hosts-dist")
    for name in _folder_names():
        (dist / name).write_bytes(_content(name))
    names = sorted(path.name for path in dist.iterdir())
    sums = subprocess.run(["sha256sum", *names], cwd=dist, capture_output=True, check=True).stdout
    (dist / "SHA256SUMS").write_bytes(sums)
    for name in names + ["SHA256SUMS"]:
        _compress(dist, name)
    # A server's workers drop root for another user, who must read it.
    for path in [dist, *dist.iterdir()]:
        path.chmod(0o755 if path.is_dir() else 0o644)
    return dist


def _readme_block(language):
    blocks = re.findall(rf"^```{language}\n(.*?)^```$", (ROOT / "README.md").read_text(), re.M | re.S)
    assert len(blocks) == 1, f"the README has {len(blocks)} blocks of {language}, one expected"
    assert ROOT_IN_README in blocks[0]
    return blocks[0]


def _free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def _serve(processes, name, args, port, env=None):
    """Starts a server in the foreground and waits until it answers."""
    process = processes.start(name, args, env=env)

    def answers():
        if process.poll() is not None:
            raise GiveUp(f"{name} ended: {process.log.read_text(errors='replace')}")
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True

    wait_until(f"{name} on port {port}", answers, 20)
    return f"127.0.0.1:{port}"


# As root a server's workers run as this user; as anyone else as that user.
WORKER = ("nobody", "nogroup")


@pytest.fixture(scope="module")
def nginx(processes, folder):
    """Debian's nginx with a main configuration like Debian's own (its
    modules, brotli_static among them, and gzip on), and the README's server."""
    work, port = processes.temp_dir("hosts-nginx"), _free_port()
    site = _readme_block("nginx").replace(ROOT_IN_README, str(folder))
    site = site.replace("listen 80;", f"listen 127.0.0.1:{port};")
    (work / "nginx.conf").write_text(textwrap.dedent(f"""\
        {f"user {WORKER[0]} {WORKER[1]};" if is_root() else ""}
        worker_processes 1;
        pid {work}/nginx.pid;
        error_log {work}/error.log;
        include /etc/nginx/modules-enabled/*.conf;
        events {{ worker_connections 64; }}
        http {{
            include /etc/nginx/mime.types;
            default_type application/octet-stream;
            access_log {work}/access.log;
            client_body_temp_path {work}/body;
            proxy_temp_path {work}/proxy;
            fastcgi_temp_path {work}/fastcgi;
            uwsgi_temp_path {work}/uwsgi;
            scgi_temp_path {work}/scgi;
            gzip on;
        """) + site + "}\n")
    return _serve(processes, "nginx", ["nginx", "-e", str(work / "error.log"), "-c", str(work / "nginx.conf"),
                                       "-g", "daemon off;"], port)


@pytest.fixture(scope="module")
def apache(processes, folder):
    """Debian's Apache 2.4 with Debian's mime and deflate configuration
    (deflate compresses text unless told not to) and the README's site."""
    work, port = processes.temp_dir("hosts-apache"), _free_port()
    site = _readme_block("apache").replace(ROOT_IN_README, str(folder))
    site = site.replace("<VirtualHost *:80>", f"<VirtualHost 127.0.0.1:{port}>")
    modules = ["mpm_event", "authz_core", "mime", "dir", "rewrite", "headers", "filter", "deflate", "env", "setenvif"]
    (work / "apache2.conf").write_text(
        "".join(f"LoadModule {module}_module /usr/lib/apache2/modules/mod_{module}.so\n" for module in modules)
        + textwrap.dedent(f"""\
        ServerRoot {work}
        ServerName 127.0.0.1
        PidFile {work}/apache2.pid
        ErrorLog {work}/error.log
        Mutex file:{work} default
        Listen 127.0.0.1:{port}
        {f"User {WORKER[0]}" if is_root() else ""}
        {f"Group {WORKER[1]}" if is_root() else ""}
        TypesConfig /etc/mime.types
        Include /etc/apache2/mods-available/mime.conf
        Include /etc/apache2/mods-available/deflate.conf
        <Directory />
            AllowOverride None
            Require all denied
        </Directory>
        """) + site)
    return _serve(processes, "apache2", ["apache2", "-f", str(work / "apache2.conf"), "-DFOREGROUND"], port)


@pytest.fixture(scope="module")
def caddy(processes, folder):
    """Debian's Caddy 2.6 with the README's Caddyfile, without its admin
    endpoint and with its storage in a folder of its own."""
    work, port = processes.temp_dir("hosts-caddy"), _free_port()
    site = _readme_block("caddyfile").replace(ROOT_IN_README, str(folder))
    site = site.replace(":80 {", f"http://127.0.0.1:{port} {{\n    bind 127.0.0.1", 1)
    (work / "Caddyfile").write_text("{\n    admin off\n    auto_https off\n}\n" + site)
    env = dict(os.environ, HOME=str(work), XDG_DATA_HOME=str(work / "data"), XDG_CONFIG_HOME=str(work / "config"))
    return _serve(processes, "caddy", ["caddy", "run", "--config", str(work / "Caddyfile"), "--adapter", "caddyfile"],
                  port, env)


def _get(host, path, headers):
    connection = http.client.HTTPConnection(host, timeout=10)
    try:
        connection.request("GET", path, headers=headers)
        response = connection.getresponse()
        return response, response.read()
    finally:
        connection.close()


def _media_type(value):
    return ";".join(part.strip().lower() for part in (value or "").split(";"))


@pytest.mark.parametrize("server", ["nginx", "apache", "caddy"])
@pytest.mark.parametrize(("path", "accept"), REQUESTS)
def test_serves_the_folder(request, folder, server, path, accept):
    host = request.getfixturevalue(server)
    headers = {} if accept is None else {"Accept-Encoding": accept}
    response, body = _get(host, path, headers)
    name = "index.html" if path == "/" else path.lstrip("/")
    accepted = {item.split(";")[0].strip() for item in (accept or "").split(",")}
    forms = [coding for coding, suffix in CODINGS.items() if (folder / (name + suffix)).exists()]
    coding = next((coding for coding in forms if coding in accepted), None)
    sent = folder / (name + CODINGS[coding] if coding else name)

    assert response.status == 200, f"{path}: {response.status} {body[:200]!r}"
    assert response.getheader("Content-Encoding") == coding
    assert body == sent.read_bytes(), f"{path}: {len(body)} bytes, not those of {sent.name}"
    extension = os.path.splitext(name)[1]
    assert _media_type(response.getheader("Content-Type")) == _media_type(TYPES[extension])
    # Debian's Apache takes .br for Breton unless told otherwise.
    assert response.getheader("Content-Language") is None
    assert response.getheader("Content-Security-Policy") == POLICY
    for header, value in HEADERS.items():
        assert response.getheader(header) == value, header
    if forms:
        assert "accept-encoding" in (response.getheader("Vary") or "").lower()

    # The browser has the file: it asks whether it changed, by the validator
    # the server gave.
    etag, modified = response.getheader("ETag"), response.getheader("Last-Modified")
    assert etag or modified
    conditional = dict(headers, **({"If-None-Match": etag} if etag else {"If-Modified-Since": modified}))
    again, rest = _get(host, path, conditional)
    assert (again.status, rest) == (304, b"")
