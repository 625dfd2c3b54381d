"""Signing with a throw-away code-signing certificate (a test CA and a signer
made with openssl, no network): packaging/sign.sh signs both builds with
SHA-256 so that osslsigncode verifies them against the test CA, and a file
with one byte changed fails. The setup's own makensis command, given the
signing hook, signs the uninstaller and then the setup. The password is read
from its file: it is on no command line of the signing tool (each call's
arguments are recorded through a stand-in in front of the real tool) and in
no output. With a time-stamp server given (one of the test's own on the
loopback, answering through openssl ts), the signature carries its RFC 3161
time stamp. Without a certificate, or with a wrong password, nothing changes."""
import http.server
import os
import secrets
import shutil
import stat
import subprocess
import tempfile
import threading
import unittest
import zipfile
from pathlib import Path

import release as r

SIGN = Path(os.environ.get("TESSELLON_SIGN_SCRIPT", r.HERE.parents[1] / "packaging" / "sign.sh"))
OSSLSIGNCODE = shutil.which("osslsigncode")


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True, timeout=120)


def script(path, text):
    path.write_text(text)
    path.chmod(path.stat().st_mode | stat.S_IXUSR)


class SigningTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = Path(tempfile.mkdtemp(prefix="tessellon-sign-"))
        cls.addClassCleanup(shutil.rmtree, cls.folder, True)
        f = cls.folder
        (f / "signer.cnf").write_text("[signer]\nbasicConstraints=critical,CA:FALSE\n"
                                      "keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n"
                                      "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n"
                                      "[stamper]\nbasicConstraints=critical,CA:FALSE\n"
                                      "keyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n"
                                      "[tsa]\ndefault_tsa=stamps\n[stamps]\nserial=./stamp-serial\n"
                                      "signer_cert=./stamper.pem\nsigner_key=./stamper.key\ncerts=./ca.pem\n"
                                      "default_policy=1.2.3.4.1\nsigner_digest=sha256\ndigests=sha256\n"
                                      "ess_cert_id_alg=sha256\n")
        (f / "stamp-serial").write_text("01\n")
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
                "-subj", "/CN=Tessellon Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=f)
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "signer.key", "-out", "signer.csr",
                "-subj", "/CN=Tessellon Test Signer", cwd=f)
        openssl("x509", "-req", "-in", "signer.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-out", "signer.pem", "-days", "2", "-extfile", "signer.cnf", "-extensions", "signer", cwd=f)
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "stamper.key", "-out", "stamper.csr",
                "-subj", "/CN=Tessellon Test Time Stamps", cwd=f)
        openssl("x509", "-req", "-in", "stamper.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-out", "stamper.pem", "-days", "2", "-extfile", "signer.cnf", "-extensions", "stamper", cwd=f)
        cls.password = "pw-" + secrets.token_hex(12)
        (f / "password").write_text(cls.password + "\n")
        openssl("pkcs12", "-export", "-out", "signer.p12", "-inkey", "signer.key", "-in", "signer.pem",
                "-passout", "file:password", cwd=f)
        # A stand-in in front of the real tool records every call's arguments.
        (f / "bin").mkdir()
        script(f / "bin" / "osslsigncode",
               f'#!/bin/sh\nprintf "%s\\n" "$*" >>"{f / "calls"}"\nexec "{OSSLSIGNCODE}" "$@"\n')
        cls.env = {**os.environ, "PATH": f"{f / 'bin'}:{os.environ['PATH']}",
                   "TESSELLON_SIGN_PKCS12": str(f / "signer.p12"), "TESSELLON_SIGN_PASSWORD_FILE": str(f / "password"),
                   "TESSELLON_SIGN_DESCRIPTION": r.PRODUCT}

    def setUp(self):
        (self.folder / "calls").unlink(missing_ok=True)
        self.work = Path(tempfile.mkdtemp(dir=self.folder))

    def sign(self, *files, env=None):
        return subprocess.run([str(SIGN), *map(str, files)], env=env or self.env, capture_output=True, text=True,
                              timeout=300, stdin=subprocess.DEVNULL)

    def verify(self, path):
        return subprocess.run([OSSLSIGNCODE, "verify", "-CAfile", str(self.folder / "ca.pem"), "-in", str(path)],
                              capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL)

    def assert_verifies(self, path):
        result = self.verify(path)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("Signature verification: ok", result.stdout)
        self.assertIn("Message digest algorithm  : SHA256", result.stdout)

    def assert_password_kept(self, *outputs):
        calls = (self.folder / "calls").read_text() if (self.folder / "calls").exists() else ""
        for text in (calls, *outputs):
            self.assertNotIn(self.password, text)

    def builds(self):
        with zipfile.ZipFile(r.ZIP) as z:
            for arch in ("x86", "x64"):
                (self.work / arch).mkdir()
                (self.work / arch / "Tessellon.scr").write_bytes(z.read(f"{arch}/Tessellon.scr"))
        return [self.work / arch / "Tessellon.scr" for arch in ("x86", "x64")]

    def test_signed_builds_verify_and_a_changed_byte_fails(self):
        files = self.builds()
        signed = self.sign(*files)
        self.assertEqual(signed.returncode, 0, signed.stderr)
        self.assert_password_kept(signed.stdout, signed.stderr)
        calls = (self.folder / "calls").read_text().splitlines()
        self.assertEqual(len(calls), 2)
        for call in calls:
            self.assertIn("-readpass", call.split())
            self.assertIn("-h sha256", call)
        for path in files:
            with self.subTest(path.parent.name):
                self.assert_verifies(path)
                self.assertFalse(path.with_name(path.name + ".signing").exists())
                text = r.sections(path.read_bytes())[".text"]
                changed = bytearray(path.read_bytes())
                at = changed.index(text[:64]) + 32
                changed[at] ^= 0x01
                path.write_bytes(bytes(changed))
                broken = self.verify(path)
                self.assertNotEqual(broken.returncode, 0, "a changed byte still verifies")
                self.assertIn("MISMATCH", broken.stdout)

    def test_without_a_usable_certificate_nothing_is_changed(self):
        env = self.env
        missing = {k: v for k, v in env.items() if k != "TESSELLON_SIGN_PKCS12"}
        (self.folder / "wrong").write_text("not-the-password\n")
        cases = [("no certificate named", missing, "no certificate"),
                 ("no such certificate", {**env, "TESSELLON_SIGN_PKCS12": str(self.folder / "none.p12")},
                  "cannot read the certificate"),
                 ("a wrong password", {**env, "TESSELLON_SIGN_PASSWORD_FILE": str(self.folder / "wrong")},
                  "failed")]
        path = self.builds()[0]
        before = path.read_bytes()
        for what, case_env, message in cases:
            with self.subTest(what):
                result = self.sign(path, env=case_env)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)
                self.assertEqual(path.read_bytes(), before)
                self.assertEqual(sorted(p.name for p in path.parent.iterdir()), [path.name])
                self.assert_password_kept(result.stdout, result.stderr)

    def test_a_time_stamp_server_given_stamps_the_signature(self):
        folder = self.folder

        class Stamper(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = folder / f"query-{threading.get_ident()}"
                query.write_bytes(self.rfile.read(int(self.headers["Content-Length"])))
                reply = subprocess.run(["openssl", "ts", "-reply", "-config", "signer.cnf", "-queryfile", str(query),
                                        "-out", "/dev/stdout"], cwd=folder, capture_output=True, timeout=60)
                self.send_response(200 if reply.returncode == 0 else 500)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply.stdout)))
                self.end_headers()
                self.wfile.write(reply.stdout)

            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Stamper)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        path = self.builds()[1]
        url = f"http://127.0.0.1:{server.server_address[1]}/"
        signed = self.sign(path, env={**self.env, "TESSELLON_SIGN_TIMESTAMP_URL": url})
        self.assertEqual(signed.returncode, 0, signed.stdout + signed.stderr)
        self.assertIn(f"-ts {url}", (self.folder / "calls").read_text())
        result = subprocess.run([OSSLSIGNCODE, "verify", "-CAfile", str(folder / "ca.pem"),
                                 "-TSA-CAfile", str(folder / "ca.pem"), "-in", str(path)],
                                capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("Timestamp Server Signature verification: ok", result.stdout)
        self.assertIn("Signature verification: ok", result.stdout)

    def test_the_setup_build_signs_the_uninstaller_and_the_setup(self):
        command = Path(os.environ["TESSELLON_SETUP_COMMAND"]).read_text().splitlines()
        recorded = self.work / "recorded"
        recorded.mkdir()
        # The hook's command: sign, then keep a copy of what was signed.
        hook = self.work / "sign-and-keep.sh"
        script(hook, f'#!/bin/sh\n"{SIGN}" "$1" || exit 1\ncp "$1" "{recorded}/$(date +%s%N).exe"\n')
        setup = self.work / "setup.exe"
        made = subprocess.run([*command[:-1], f"-DTESSELLON_SIGN={hook}", f"-DOUTFILE={setup}", command[-1]],
                              env=self.env, capture_output=True, text=True, timeout=600, stdin=subprocess.DEVNULL)
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        self.assert_password_kept(made.stdout, made.stderr)
        copies = sorted(recorded.iterdir())
        self.assertEqual(len(copies), 2, "not the uninstaller and the setup")
        uninstaller, signed_setup = copies
        self.assertEqual(signed_setup.read_bytes(), setup.read_bytes(), "the setup was signed before it was done")
        self.assertLess(uninstaller.stat().st_size, setup.stat().st_size)
        for path in (uninstaller, setup):
            with self.subTest(path.name):
                self.assert_verifies(path)


if __name__ == "__main__":
    unittest.main()
