#!/usr/bin/env python3
"""Two fake POS terminals on loopback for bench/terminal_memory.sh, on one port:
ENDLESS answers every status update with a head announcing 100 GB and then body bytes for as
long as they are read (at most 20 s a connection); GOOD answers {"ok":true}. Runs for
SECONDS, then prints what each received: "endless: N updates, M dropped" and "good: N".

    fake_terminals.py ENDLESS GOOD PORT SECONDS
"""
import socket
import sys
import threading
import time

endless_ip, good_ip, port, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
counts = {'endless': 0, 'dropped': 0, 'good': 0}
lock = threading.Lock()


def serve(conn, endless):
    conn.settimeout(5)
    data = b''
    try:
        while b'\r\n\r\n' not in data:
            chunk = conn.recv(65536)
            if not chunk:
                return
            data += chunk
        with lock:
            counts['endless' if endless else 'good'] += 1
        if not endless:
            conn.sendall(b'HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: close\r\n\r\n{"ok":true}')
            return
        conn.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n'
                     b'Content-Length: 100000000000\r\n\r\n')
        block = b' ' * 65536
        started = time.time()
        while time.time() - started < 20:
            conn.sendall(block)
    except OSError:
        if endless:
            with lock:
                counts['dropped'] += 1
    finally:
        conn.close()


def listen(ip, endless):
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((ip, port))
    server.listen(16)
    server.settimeout(0.5)
    end = time.time() + seconds
    while time.time() < end:
        try:
            conn, _ = server.accept()
        except socket.timeout:
            continue
        threading.Thread(target=serve, args=(conn, endless), daemon=True).start()


threads = [threading.Thread(target=listen, args=(endless_ip, True)),
           threading.Thread(target=listen, args=(good_ip, False))]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
print(f"endless: {counts['endless']} updates, {counts['dropped']} dropped", flush=True)
print(f"good: {counts['good']}", flush=True)
