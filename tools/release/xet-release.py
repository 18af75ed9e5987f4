#!/usr/bin/python3
"""The maintainer's release tool: the signing key pair and signed update archives.

  xet-release.py keygen [--key PATH] [--header PATH] [--force]
      Makes an Ed25519 key pair. The private half goes to PATH (mode 0600, in a
      0700 folder; default: $XETROVAN_RELEASE_KEY, else release-key/update-key.pem
      at the top of the repository, which git ignores). The public half is
      written into the header the program reads (default src/update/updatekey.h).
      An existing private key is never replaced without --force: releases signed
      with it could no longer be checked.

  xet-release.py pubkey [--key PATH]
      Prints the public half (base64 of the 32 raw bytes).

  xet-release.py build --version A.B.C.D --program FILE [--files DIR]
                       [--key PATH] [--out DIR] [--name NAME] [--header PATH]
      Builds NAME (default xetrovan-A.B.C.D.zip) in DIR: the program first (as
      "xetrovan"), then every file below --files, then the manifest naming the
      version; signs it into NAME.sig and checks the signature. Prints the line
      update.php must answer: version|date|size|file.

Needs the openssl command line tool (Debian package openssl).
"""
import argparse
import base64
import datetime
import os
import re
import stat
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
DEFAULT_KEY = os.path.join(REPO, "release-key", "update-key.pem")
DEFAULT_HEADER = os.path.join(REPO, "src", "update", "updatekey.h")
MANIFEST = "xetrovan-release.txt"  # the installer reads this entry, never unpacks it
PROGRAM_NAME = "xetrovan"
# Fixed entry times: the same inputs give the same archive.
ENTRY_TIME = (2000, 1, 1, 0, 0, 0)
KEY_LINE = re.compile(r'(shippedUpdatePublicKey\(\)\s*\{\s*return QByteArray::fromBase64\(")([^"]*)("\))')
VERSION = re.compile(r"^\d{1,9}\.\d{1,9}\.\d{1,9}\.\d{1,9}$")


def fail(text):
    sys.stderr.write("xet-release: " + text + "\n")
    sys.exit(1)


def openssl(*args, **kwargs):
    try:
        return subprocess.run(["openssl", *args], check=True, capture_output=True, **kwargs).stdout
    except FileNotFoundError:
        fail("the openssl tool is missing (apt-get install openssl)")
    except subprocess.CalledProcessError as e:
        fail("openssl %s failed: %s" % (args[0], e.stderr.decode(errors="replace").strip()))


def default_key():
    return os.environ.get("XETROVAN_RELEASE_KEY") or DEFAULT_KEY


def public_raw(key_path):
    if not os.path.isfile(key_path):
        fail("no private key at %s (make one with: xet-release.py keygen)" % key_path)
    der = openssl("pkey", "-in", key_path, "-pubout", "-outform", "DER")
    # an Ed25519 SubjectPublicKeyInfo is a fixed 12-byte prefix and the 32 key bytes
    if len(der) != 44:
        fail("%s is not an Ed25519 key" % key_path)
    return der[-32:]


def header_key(header):
    with open(header, encoding="utf-8") as f:
        m = KEY_LINE.search(f.read())
    return m.group(2) if m else None


def write_header_key(header, b64):
    with open(header, encoding="utf-8") as f:
        text = f.read()
    new, n = KEY_LINE.subn(lambda m: m.group(1) + b64 + m.group(3), text)
    if n != 1:
        fail("%s has no shippedUpdatePublicKey() line to rewrite" % header)
    tmp = header + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(new)
    os.replace(tmp, header)


def keygen(args):
    key = os.path.abspath(args.key or default_key())
    if os.path.exists(key) and not args.force:
        fail("%s exists; releases signed with it need it. Use --force to replace it." % key)
    folder = os.path.dirname(key)
    os.makedirs(folder, mode=0o700, exist_ok=True)
    os.chmod(folder, 0o700)
    old = os.umask(0o077)
    try:
        tmp = key + ".new"
        if os.path.exists(tmp):
            os.remove(tmp)
        openssl("genpkey", "-algorithm", "ed25519", "-out", tmp)
        os.chmod(tmp, 0o600)
        os.replace(tmp, key)
    finally:
        os.umask(old)
    b64 = base64.b64encode(public_raw(key)).decode()
    write_header_key(args.header or DEFAULT_HEADER, b64)
    sys.stderr.write("private key: %s (keep it safe, never commit it)\n" % key)
    print(b64)


def pubkey(args):
    print(base64.b64encode(public_raw(os.path.abspath(args.key or default_key()))).decode())


def add_file(archive, path, name):
    mode = os.stat(path).st_mode
    info = zipfile.ZipInfo(name, date_time=ENTRY_TIME)
    info.create_system = 3  # Unix: the permissions below mean something
    info.external_attr = (stat.S_IFREG | (0o755 if mode & stat.S_IXUSR else 0o644)) << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    with open(path, "rb") as src, archive.open(info, "w") as dst:
        while True:
            block = src.read(1 << 20)
            if not block:
                break
            dst.write(block)


def build(args):
    if not VERSION.match(args.version):
        fail("version must be four numbers joined by '.', like 1.0.0.2")
    key = os.path.abspath(args.key or default_key())
    raw = public_raw(key)
    header = args.header or DEFAULT_HEADER
    if os.path.isfile(header) and header_key(header) != base64.b64encode(raw).decode():
        sys.stderr.write("xet-release: warning: %s holds another public key; that program refuses this release\n"
                         % header)
    if not os.path.isfile(args.program):
        fail("no program file %s" % args.program)
    files = []
    if args.files:
        for folder, dirs, names in os.walk(args.files):
            dirs.sort()
            for n in sorted(names):
                path = os.path.join(folder, n)
                rel = os.path.relpath(path, args.files).replace(os.sep, "/")
                if os.path.islink(path) or not os.path.isfile(path):
                    fail("%s is not a plain file; the installer refuses links and special files" % path)
                if rel in (PROGRAM_NAME, MANIFEST):
                    fail("%s would collide with the program or the manifest" % rel)
                files.append((path, rel))
    name = args.name or "xetrovan-%s.zip" % args.version
    if not name.endswith(".zip") or "/" in name or name.startswith((".", "-")):
        fail("the archive name must be a plain name ending in .zip")
    out = os.path.abspath(args.out or ".")
    os.makedirs(out, exist_ok=True)
    target = os.path.join(out, name)
    fd, tmp = tempfile.mkstemp(dir=out, suffix=".zip")
    os.close(fd)
    try:
        with zipfile.ZipFile(tmp, "w") as archive:
            add_file(archive, args.program, PROGRAM_NAME)
            for path, rel in files:
                add_file(archive, path, rel)
            info = zipfile.ZipInfo(MANIFEST, date_time=ENTRY_TIME)
            info.create_system = 3
            info.external_attr = (stat.S_IFREG | 0o644) << 16
            archive.writestr(info, "version=%s\n" % args.version, compress_type=zipfile.ZIP_DEFLATED)
        os.replace(tmp, target)
    finally:
        if os.path.exists(tmp):
            os.remove(tmp)
    sig = target + ".sig"
    openssl("pkeyutl", "-sign", "-rawin", "-inkey", key, "-in", target, "-out", sig)
    # the same check the program makes, with the public half only
    with tempfile.NamedTemporaryFile(suffix=".pem") as pub:
        pub.write(openssl("pkey", "-in", key, "-pubout"))
        pub.flush()
        result = subprocess.run(["openssl", "pkeyutl", "-verify", "-rawin", "-pubin", "-inkey", pub.name,
                                 "-in", target, "-sigfile", sig], capture_output=True)
    if result.returncode != 0 or os.path.getsize(sig) != 64:
        fail("the signature of %s does not verify" % target)
    print("%s|%s|%d|%s" % (args.version, datetime.date.today().strftime("%Y.%m.%d"),
                           os.path.getsize(target), name))


def main():
    ap = argparse.ArgumentParser(description="Signing key and signed update archives of Xetrovan.")
    sub = ap.add_subparsers(dest="command", required=True)
    k = sub.add_parser("keygen")
    k.add_argument("--key")
    k.add_argument("--header")
    k.add_argument("--force", action="store_true")
    p = sub.add_parser("pubkey")
    p.add_argument("--key")
    b = sub.add_parser("build")
    b.add_argument("--version", required=True)
    b.add_argument("--program", required=True)
    b.add_argument("--files")
    b.add_argument("--key")
    b.add_argument("--out")
    b.add_argument("--name")
    b.add_argument("--header")
    args = ap.parse_args()
    {"keygen": keygen, "pubkey": pubkey, "build": build}[args.command](args)


if __name__ == "__main__":
    main()
