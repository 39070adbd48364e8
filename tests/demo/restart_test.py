#!/usr/bin/env python3
"""The demo server restarted on its state directory is the same server: the same address and the
same certificate, so the app that trusted it goes on opening its pages."""
import os
import signal
import ssl
import subprocess
import sys
import tempfile

server = sys.argv[1]


def start(state):
    demo = subprocess.Popen([sys.executable, server, "--state-dir", state],
                            stdout=subprocess.PIPE, text=True)
    line = demo.stdout.readline().split()
    if not line or line[0] != "READY":
        demo.kill()
        sys.exit(f"the demo did not start: {line}")
    url = line[1]
    port = int(url.rsplit(":", 1)[1])
    return demo, url, ssl.get_server_certificate(("127.0.0.1", port))


def stop(demo):
    demo.send_signal(signal.SIGTERM)
    demo.wait(timeout=10)


with tempfile.TemporaryDirectory() as state:
    first, url1, cert1 = start(state)
    stop(first)
    second, url2, cert2 = start(state)
    stop(second)
    with open(os.path.join(state, "cert.pem")) as f:
        stored = f.read()
    failures = []
    if cert1 != cert2:
        failures.append("the certificate changed across the restart")
    if ssl.PEM_cert_to_DER_cert(stored) != ssl.PEM_cert_to_DER_cert(cert2):
        failures.append("the server does not present the certificate kept in its state directory")
    if url1 != url2:
        failures.append(f"the address changed across the restart: {url1} -> {url2}")
    if failures:
        sys.exit("\n".join(failures))
    print(f"demo restarted at {url2} with the same certificate")
