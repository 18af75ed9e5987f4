#!/usr/bin/python3
"""Development server: FTP (pyftpdlib) and HTTP of the same folder on loopback.

Prints one JSON ready line on stdout, then serves until stdin reaches EOF,
so a test that dies takes its server with it.

  /usr/bin/python3 tools/devserver.py [--root DIR] [--user U --password P]
                                      [--tls [--tls-reuse]] [--site DIR]
                                      [--fault NAME ...]

A --fault switches on one misbehaviour for the whole run (see FAULT_MODES), so
a test can meet what real servers and networks do.
"""
import argparse
import re
import http.server
import json
import logging
import os
import random
import secrets
import shutil
import socket
import sys
import tempfile
import threading
import time
import urllib.parse

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

LOOPBACK = "127.0.0.1"

# Misbehaviours a test can ask for with --fault; each is checked where it acts.
FAULT_MODES = {
    # Hostile program web site (with --site): what an update or support-file download must survive.
    "site-trickle": "files of download/ arrive in 20 small pieces, 0.1 s apart (slow but never idle)",
    "site-stall": "files of download/ send half their bytes, then nothing while the connection stays open",
    "site-endless": "files of download/ come without a length and never end (bounded at 4 GiB)",
    "site-huge-answer": "the update answer is followed by 32 MiB of padding, sent without a length",
    "site-gzip-bomb": "files of download/ come gzip-encoded: 64 KiB on the wire that inflate to 256 MiB",
    "silent-listener": "the FTP port accepts connections and never answers (no greeting, no replies)",
    "slow-replies": "every FTP reply comes SLOW_REPLY_SECONDS late",
    "drop-mid-download": "a file download (RETR) loses its data and control connection half way",
    "drop-mid-upload": "a file upload (STOR) loses its data and control connection half way",
    "web-injects-banner": "HTTP pages get a host's banner the FTP file does not have (as some hosts add)",
    "site-redirect-loop": "files of download/ redirect to themselves (a new query each time), for ever",
    "site-redirect-file": "files of download/ redirect to file:///etc/passwd",
    "rename-refused": "every rename (RNTO) is refused with 550",
    "rename-no-overwrite": "a rename (RNTO) onto a file that exists is refused with 550",
    "http-cache": "HTTP answers allow an hour of caching (max-age) instead of no-store",
    "http-404": "every HTTP request is answered with a 404 page",
    "http-500": "every HTTP request is answered with a 500 page",
    "stor-refused": "every STOR is refused with 553",
    "retr-endless": "a file download (RETR) sends bytes without end and without a size (bounded at 4 GiB)",
    "no-mlst": "FEAT does not offer MLST (as vsftpd): folders are listed with LIST only",
    "mlsd-refused": "FEAT offers MLST but every MLSD is refused with 502",
    "stor-no-reply": "an upload (STOR) is read and written whole, then no reply follows (no 226, nothing)",
    "stor-stops-reading": "an upload (STOR) is answered 150, then its data is never read and nothing follows",
    "stor-early-226": "an upload (STOR) gets 226 after its first bytes; the data connection closes, the file half",
    "stor-short-226": "an upload (STOR) is read whole, only its first half kept on disk, then 226 as usual",
    "mlsd-550": "every MLSD is refused with 550 (as some servers do for folders LIST reads)",
    "mlsd-150-550": "every MLSD is answered 150, then 550 with no data sent",
    "stor-426-half": "an upload (STOR) gets 426 after half its first bytes are on disk; control stays up",
    "stor-552-half": "an upload (STOR) gets 552 (storage full) after half its first bytes; control stays up",
    "mlsd-odd": "MLSD entries come without a type fact, with a fact lacking '=', plus '.', '..' and 'a/b'",
}
SLOW_REPLY_SECONDS = 0.5
FAULTS = set()
GZIP_BOMB = [b""]  # made once at start when site-gzip-bomb is on


def make_gzip_bomb():
    import gzip
    import io
    buf = io.BytesIO()
    with gzip.GzipFile(fileobj=buf, mode="wb", compresslevel=9) as z:
        block = b"\0" * (1 << 20)
        for _ in range(256):
            z.write(block)
    return buf.getvalue()
BUFFER = 1024 * 1024


def make_certificate(folder):
    """Self-signed certificate for 127.0.0.1, new on every start."""
    from OpenSSL import crypto

    key = crypto.PKey()
    key.generate_key(crypto.TYPE_RSA, 2048)
    cert = crypto.X509()
    cert.set_version(2)
    cert.get_subject().CN = LOOPBACK
    cert.get_subject().O = "Xetrovan dev server"
    cert.set_issuer(cert.get_subject())
    cert.set_serial_number(secrets.randbits(63))
    cert.gmtime_adj_notBefore(-3600)
    cert.gmtime_adj_notAfter(7 * 24 * 3600)
    cert.set_pubkey(key)
    cert.add_extensions([
        crypto.X509Extension(b"basicConstraints", True, b"CA:TRUE"),
        crypto.X509Extension(b"keyUsage", True, b"digitalSignature,keyEncipherment,keyCertSign"),
        crypto.X509Extension(b"extendedKeyUsage", False, b"serverAuth"),
        crypto.X509Extension(b"subjectAltName", False, b"IP:127.0.0.1,DNS:localhost"),
    ])
    cert.sign(key, "sha256")
    cert_path = os.path.join(folder, "cert.pem")
    key_path = os.path.join(folder, "key.pem")
    with open(cert_path, "wb") as f:
        f.write(crypto.dump_certificate(crypto.FILETYPE_PEM, cert))
    fd = os.open(key_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "wb") as f:
        f.write(crypto.dump_privatekey(crypto.FILETYPE_PEM, key))
    return cert_path, key_path


def tls_context(cert_path, key_path):
    from OpenSSL import SSL

    ctx = SSL.Context(SSL.TLS_METHOD)
    ctx.use_certificate_chain_file(cert_path)
    ctx.use_privatekey_file(key_path)
    ctx.set_options(SSL.OP_NO_SSLv2 | SSL.OP_NO_SSLv3 | SSL.OP_NO_COMPRESSION)
    # Clients resume the control connection's session on data connections;
    # without a session id context OpenSSL refuses those handshakes.
    ctx.set_session_id(b"xet-devserver")
    return ctx


def require_reused_session(self):
    """Data connections must resume the control session, as some servers insist."""
    from OpenSSL._util import lib

    if not lib.SSL_session_reused(self.socket._ssl):
        self.cmd_channel.respond("522 Data connections must reuse the TLS session of the control connection.")
        self.close()


def free_port_range(size=400):
    """A passive range whose first port is free now; busy ones are skipped later."""
    for _ in range(50):
        start = random.randint(20000, 60000 - size)
        with socket.socket() as s:
            try:
                s.bind((LOOPBACK, start))
            except OSError:
                continue
        return range(start, start + size)
    return None  # let the kernel choose


def fault_respond(self, resp, logfun=logging.debug):
    """Replies as the switched-on faults shape them."""
    if "silent-listener" in FAULTS:
        return
    if "slow-replies" in FAULTS:
        def late():
            if self.connected:
                FTPHandler.respond(self, resp, logfun)
        self.ioloop.call_later(SLOW_REPLY_SECONDS, late)
        return
    FTPHandler.respond(self, resp, logfun)


def fault_drop(dtp):
    """Both connections of a transfer go, as when the network fails."""
    if getattr(dtp, "dropping", False):
        return
    dtp.dropping = True

    def drop():
        dtp.cmd_channel.close()
        dtp.close()
    dtp.ioloop.call_later(0.05, drop)


def fault_dtp_send(self, data):
    """Downloads: half the first buffer goes out, then both connections drop."""
    if "drop-mid-download" not in FAULTS or self.cmd != "RETR":
        return DTPHandler.send(self, data)
    if getattr(self, "dropping", False):
        return 0
    sent = DTPHandler.send(self, data[:max(1, len(data) // 2)])
    fault_drop(self)
    return sent


def fault_dtp_handle_read(self):
    """Uploads: half the first chunk is written, then both connections drop."""
    if "drop-mid-upload" not in FAULTS or self.cmd not in ("STOR", "APPE", "STOU"):
        return DTPHandler.handle_read(self)
    try:
        chunk = self.recv(self.ac_in_buffer_size)
    except Exception:
        return
    if chunk and not getattr(self, "dropping", False):
        self.file_obj.write(chunk[:max(1, len(chunk) // 2)])
        self.file_obj.flush()
        self.dropping = True
        self.cmd_channel.close()
        self.close()


UPLOAD_VERBS = ("STOR", "APPE", "STOU")


def fault_dtp_close(self):
    """stor-no-reply: the upload is complete on disk, its 226 never goes out.
    stor-short-226: the 226 goes out over a file cut to half."""
    if self.receive and self.cmd in UPLOAD_VERBS and self._resp and self._resp[0].startswith("226"):
        if "stor-no-reply" in FAULTS:
            self._resp = ()
        elif self.file_obj is not None and not self.file_obj.closed:
            self.file_obj.flush()
            self.file_obj.truncate(os.fstat(self.file_obj.fileno()).st_size // 2)
    return self.fault_base.close(self)


def fault_dtp_enable_receiving(self, type, cmd):
    """stor-stops-reading: the data connection is left alone, as by a server that hangs."""
    self.fault_base.enable_receiving(self, type, cmd)
    if cmd in UPLOAD_VERBS:
        self.ioloop.unregister(self._fileno)


def _write_half_then(self, reply):
    """Half of the first chunk of an upload is written, then `reply` and the data
    connection closes; the control connection stays."""
    if not self.receive or self.cmd not in UPLOAD_VERBS:
        return self.fault_base.handle_read(self)
    try:
        chunk = self.recv(self.ac_in_buffer_size)
    except Exception:
        return
    if chunk and not self._closed:
        self.file_obj.write(chunk[:max(1, len(chunk) // 2)])
        self._resp = (reply, logging.debug)
        self.close()


def fault_dtp_early_226(self):
    """stor-early-226: half of the first chunk is written, then 226 and the data connection closes."""
    return _write_half_then(self, "226 Transfer complete.")


STOR_FAILS_HALF = {"stor-426-half": "426 Connection closed; transfer aborted.",
                   "stor-552-half": "552 Exceeded storage allocation."}


def fault_dtp_fails_half(self):
    """stor-426-half, stor-552-half: half of the first chunk is written, then the refusal."""
    return _write_half_then(self, next(STOR_FAILS_HALF[f] for f in STOR_FAILS_HALF if f in FAULTS))


class EndlessProducer(object):
    """An endless file for RETR, bounded so that a test that fails still ends."""
    left = 4 << 30

    def more(self):
        if self.left <= 0:
            return b""
        self.left -= 65536
        return b"x" * 65536


def fault_retr_endless(self, file):
    self.push_dtp_data(EndlessProducer(), isproducer=True, cmd="RETR")


def fault_rnto(self, path):
    """Renames refused: always, or only onto an existing file."""
    if "rename-refused" in FAULTS or os.path.exists(path):
        self._rnfr = None
        self.respond("550 Rename refused.")
        return
    return FTPHandler.ftp_RNTO(self, path)


def fault_feat(self, line):
    """FEAT without its MLST line."""
    self.push("211-Features supported:\r\n")
    for feature in ("EPRT", "EPSV", "MDTM", "REST STREAM", "SIZE", "UTF8"):
        self.push(" %s\r\n" % feature)
    self.respond("211 End FEAT.")


def fault_mlsd_odd(self, path):
    """The folder's entries as facts without a type, and entries no folder can hold."""
    lines = []
    for name in sorted(os.listdir(path)):
        full = os.path.join(path, name)
        if os.path.isdir(full):
            continue  # without a type a folder cannot be told from a file
        lines.append("size=%d;x.odd;modify=20200102030405; %s\r\n" % (os.path.getsize(full), name))
    lines += ["type=dir; .\r\n", "type=dir; ..\r\n", "type=file;size=1; a/b\r\n"]
    self.push_dtp_data("".join(lines).encode("utf-8", "surrogateescape"), cmd="MLSD")


def make_http_handler(root, site):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=root, **kwargs)

        def end_headers(self):
            if "http-cache" in FAULTS:
                self.send_header("Cache-Control", "public, max-age=3600")
            else:
                self.send_header("Cache-Control", "no-store")
            super().end_headers()

        def _error_page(self):
            for name, code in (("http-404", 404), ("http-500", 500)):
                if name in FAULTS:
                    body = ("<html><head><title>%d</title></head><body><h1>Hiba %d</h1></body></html>"
                            % (code, code)).encode()
                    self.send_response(code)
                    self.send_header("Content-Type", "text/html; charset=utf-8")
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                    return True
            return False

        def log_message(self, fmt, *args):
            pass

        def translate_path(self, path):
            if site is not None:
                rel = urllib.parse.urlsplit(path).path
                if rel == "/download" or rel.startswith("/download/"):
                    # Serve the site's own download folder, not the FTP root.
                    saved = self.directory
                    self.directory = os.path.join(site, "download")
                    try:
                        return super().translate_path(path[len("/download"):] or "/")
                    finally:
                        self.directory = saved
            return super().translate_path(path)

        def do_GET(self):
            if self._error_page():
                return
            if site is not None and self._update_answer():
                return
            if site is not None and "site-endless" in FAULTS and self._in_download():
                self._endless()
                return
            if site is not None and self._in_download() and (
                    "site-redirect-loop" in FAULTS or "site-redirect-file" in FAULTS):
                self._redirect()
                return
            if site is not None and "site-gzip-bomb" in FAULTS and self._in_download():
                self._gzip_bomb()
                return
            if "web-injects-banner" in FAULTS and self._banner_page():
                return
            super().do_GET()

        def _in_download(self):
            rel = urllib.parse.urlsplit(self.path).path
            return rel.startswith("/download/")

        def copyfile(self, source, outputfile):
            try:
                self._copy(source, outputfile)
            except (BrokenPipeError, ConnectionResetError):
                pass  # the client gave up (a cap, a time-out): nothing to report

        def _copy(self, source, outputfile):
            if site is None or not self._in_download():
                return super().copyfile(source, outputfile)
            if "site-trickle" in FAULTS:
                data = source.read()
                piece = max(1, -(-len(data) // 20))
                for i in range(0, len(data), piece):
                    outputfile.write(data[i:i + piece])
                    outputfile.flush()
                    time.sleep(0.1)
                return
            if "site-stall" in FAULTS:
                data = source.read()
                outputfile.write(data[:len(data) // 2])
                outputfile.flush()
                # Silent but open until the client gives up (bounded).
                self.connection.settimeout(120)
                try:
                    self.connection.recv(1)
                except OSError:
                    pass
                return
            return super().copyfile(source, outputfile)

        def _redirect(self):
            if "site-redirect-file" in FAULTS:
                target = "file:///etc/passwd"
            else:
                parts = urllib.parse.urlsplit(self.path)
                target = parts.path + "?" + str(len(parts.query) + 1)
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def _gzip_bomb(self):
            body = GZIP_BOMB[0]
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            try:
                self.wfile.write(body)
            except OSError:
                pass

        def _endless(self):
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Connection", "close")
            self.end_headers()
            block = b"\0" * 65536
            try:
                for _ in range(65536):
                    self.wfile.write(block)
            except OSError:
                pass
            self.close_connection = True

        def _banner_page(self):
            path = self.translate_path(self.path)
            if not path.lower().endswith((".html", ".htm")) or not os.path.isfile(path):
                return False
            with open(path, "rb") as f:
                body = f.read()
            banner = b'<div class="host-banner">Hosted</div>'
            m = re.search(rb"<body[^>]*>", body, re.I)
            at = m.end() if m else 0
            body = body[:at] + banner + body[at:]
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return True

        def _update_answer(self):
            parts = urllib.parse.urlsplit(self.path)
            if parts.path != "/update.php":
                return False
            query = urllib.parse.parse_qs(parts.query)
            body = None
            if query.get("prog") == ["15"]:
                try:
                    with open(os.path.join(site, "update.txt"), "rb") as f:
                        body = f.read()
                except OSError:
                    body = None
            if body is None:
                self.send_error(404)
                return True
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            if "site-huge-answer" in FAULTS:
                self.send_header("Connection", "close")
                self.end_headers()
                try:
                    self.wfile.write(body)
                    for _ in range(512):
                        self.wfile.write(b" " * 65536)
                except OSError:
                    pass
                self.close_connection = True
                return True
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return True

    return Handler


def watch_stdin(work):
    try:
        while sys.stdin.buffer.read(4096):
            pass
    except Exception:
        pass
    shutil.rmtree(work, ignore_errors=True)
    os._exit(0)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root")
    ap.add_argument("--user", default="xet")
    ap.add_argument("--password")
    ap.add_argument("--tls", action="store_true")
    ap.add_argument("--tls-reuse", action="store_true",
                    help="refuse data connections that do not resume the control connection's TLS session")
    ap.add_argument("--site")
    ap.add_argument("--fault", action="append", default=[], choices=sorted(FAULT_MODES),
                    help="switch on a misbehaviour (repeatable)")
    args = ap.parse_args()
    FAULTS.update(args.fault)
    if "site-gzip-bomb" in FAULTS:
        GZIP_BOMB[0] = make_gzip_bomb()

    logging.basicConfig(level=logging.DEBUG if os.environ.get("XET_DEVSERVER_LOG") else logging.ERROR,
                        stream=sys.stderr)

    work = tempfile.mkdtemp(prefix="xet-devserver-")
    root = os.path.abspath(args.root) if args.root else os.path.join(work, "root")
    os.makedirs(root, exist_ok=True)
    password = args.password if args.password is not None else secrets.token_urlsafe(12)
    site = os.path.abspath(args.site) if args.site else None

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, password, root, perm="elradfmwMT")

    cert_path = ""
    if args.tls:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
        cert_path, key_path = make_certificate(work)
        handler = type("DevTLSHandler", (TLS_FTPHandler,), {})
        handler.certfile = cert_path
        handler.keyfile = key_path
        handler.ssl_context = tls_context(cert_path, key_path)
        # Plain logins are refused, so a test knows TLS was really used.
        handler.tls_control_required = True
        handler.tls_data_required = True
        dtp = type("DevTLSDTP", (TLS_DTPHandler,), {})
        if args.tls_reuse:
            dtp.handle_ssl_established = require_reused_session
    else:
        handler = type("DevHandler", (FTPHandler,), {})
        dtp = type("DevDTP", (DTPHandler,), {})
    if FAULTS & {"silent-listener", "slow-replies"}:
        handler.respond = fault_respond
    if "drop-mid-download" in FAULTS:
        dtp.use_sendfile = lambda self: False
        dtp.send = fault_dtp_send
    if "drop-mid-upload" in FAULTS:
        dtp.handle_read = dtp.handle_read_event = fault_dtp_handle_read
    dtp.fault_base = dtp.__mro__[1]
    if FAULTS & {"stor-no-reply", "stor-short-226"}:
        dtp.close = fault_dtp_close
    if "stor-stops-reading" in FAULTS:
        dtp.enable_receiving = fault_dtp_enable_receiving
    if "stor-early-226" in FAULTS:
        dtp.handle_read = dtp.handle_read_event = fault_dtp_early_226
    if FAULTS & set(STOR_FAILS_HALF):
        dtp.handle_read = dtp.handle_read_event = fault_dtp_fails_half
    if FAULTS & {"rename-refused", "rename-no-overwrite"}:
        handler.ftp_RNTO = fault_rnto
    if "retr-endless" in FAULTS:
        handler.ftp_RETR = fault_retr_endless
    if "no-mlst" in FAULTS:
        handler.ftp_FEAT = fault_feat
    if "mlsd-refused" in FAULTS:
        handler.ftp_MLSD = lambda self, path: self.respond("502 MLSD is switched off here.")
    if "mlsd-550" in FAULTS:
        handler.ftp_MLSD = lambda self, path: self.respond("550 Not permitted.")
    if "mlsd-150-550" in FAULTS:
        def mlsd_150_550(self, path):
            self.respond("150 Opening the listing.")
            self.respond("550 Listing failed.")
        handler.ftp_MLSD = mlsd_150_550
    if "mlsd-odd" in FAULTS:
        handler.ftp_MLSD = fault_mlsd_odd
    if "stor-refused" in FAULTS:
        handler.ftp_STOR = lambda self, file, mode="w": self.respond("553 Storing files is not allowed here.")
    dtp.ac_in_buffer_size = BUFFER
    dtp.ac_out_buffer_size = BUFFER
    handler.dtp_handler = dtp
    handler.authorizer = authorizer
    handler.passive_ports = free_port_range()
    handler.permit_foreign_addresses = False  # active mode only back to the client's own address
    handler.banner = "Xetrovan dev server ready."

    ftp = FTPServer((LOOPBACK, 0), handler)
    ftp_port = ftp.socket.getsockname()[1]

    http_server = http.server.ThreadingHTTPServer((LOOPBACK, 0), make_http_handler(root, site))
    http_server.daemon_threads = True
    http_port = http_server.server_address[1]
    threading.Thread(target=http_server.serve_forever, daemon=True).start()
    threading.Thread(target=watch_stdin, args=(work,), daemon=True).start()

    ready = {"ftp_port": ftp_port, "http_port": http_port, "root": root, "user": args.user,
             "password": password, "tls": bool(args.tls), "cert": cert_path}
    sys.stdout.write(json.dumps(ready) + "\n")
    sys.stdout.flush()
    try:
        ftp.serve_forever(handle_exit=False)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
