"""Writes seed inputs for the fuzz targets into DIR/<target>/, made at run time
by Python's zipfile and zlib (and the hand-built malformed archives of the
tests' rawzip), so that no binary fixture needs to live in git.

usage: make_seeds.py DIR
"""
import io
import os
import struct
import sys
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'tests', 'fixtures', 'extract'))
import rawzip  # noqa: E402
from fixedcodes import FixedCodes  # noqa: E402

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
TEXT = b''.join(b'%d pump litre price %d\r\n' % (i, i * 7 % 13) for i in range(300))


def put(target, name, data):
    d = os.path.join(out, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)


def zipped(entries, method):
    b = io.BytesIO()
    with zipfile.ZipFile(b, 'w', method) as z:
        for name, data in entries:
            z.writestr(name, data)
    return b.getvalue()


def raw(entries):
    path = os.path.join(out, 'raw.tmp')
    rawzip.build(path, entries)
    data = open(path, 'rb').read()
    os.remove(path)
    return data


entries = [('readme.txt', TEXT), ('data/deep/a.bin', bytes(range(256)) * 20), ('data/', b''),
           ('empty.txt', b''), ('FILES.ini', b'[ExeFiles]\r\nCount=2\r\n0=a.exe\r\n')]
archives = {
    'deflated.zip': zipped(entries, zipfile.ZIP_DEFLATED),
    'stored.zip': zipped(entries, zipfile.ZIP_STORED),
    'names.zip': raw([rawzip.entry(n, b'x') for n in
                      [b'ok.txt', b'..\\up.txt', b'sub/x.txt', b'victim.txt', b'CON', b'a\x1bb']] +
                     [rawzip.entry('日本.txt'.encode(), b'y', flag=0x800)]),
    'overlap.zip': raw([rawzip.entry('a', b'x' * 40), rawzip.entry('b', b'y')]),
    'past_end.zip': raw([rawzip.entry('a', b'x', csize=100000, usize=100000)]),
    'deflate_raw.zip': raw([rawzip.entry('d', rawzip.raw_deflate(TEXT), method=8, plain=TEXT)]),
}


def reaching_back(*matches):  # a stream that starts with matches into the window before it
    s = FixedCodes()
    for length, distance in matches:
        s.match(length, distance)
    s.literal(65)
    s.end_of_block()
    return s.bytes()


# Entries that read what the entries before them left in the window, with
# stored and Deflate64 ones between (their CRCs are not theirs: no matter).
chain = [rawzip.entry('a.txt', rawzip.raw_deflate(TEXT), method=8, plain=TEXT),
         rawzip.entry('b', reaching_back((200, 3000), (50, 7)), method=8, plain=b'x' * 251),
         rawzip.entry('s', b'stored bytes', method=0),
         rawzip.entry('c', reaching_back((100, 40000)), method=9, plain=b'x' * 101),
         rawzip.entry('d', reaching_back((258, 32768), (30, 100)), method=8, plain=b'x' * 289)]
archives['chain.zip'] = raw(chain)


def zip_crypto(data, crc, password=b'pw'):  # traditional encryption, as the ZIP application note has it
    keys = [0x12345678, 0x23456789, 0x34567890]

    def update(c):
        keys[0] = zlib.crc32(bytes([c]), keys[0] ^ 0xFFFFFFFF) ^ 0xFFFFFFFF
        keys[1] = ((keys[1] + (keys[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        keys[2] = zlib.crc32(bytes([keys[1] >> 24]), keys[2] ^ 0xFFFFFFFF) ^ 0xFFFFFFFF
    for c in password:
        update(c)
    out = bytearray()
    for c in bytes(range(11)) + bytes([crc >> 24]) + data:
        t = (keys[2] | 2) & 0xFFFF
        out.append(c ^ ((t * (t ^ 1)) >> 8) & 0xFF)
        update(c)
    return bytes(out)


# The same chain encrypted with the fuzz target's password "pw" (one entry
# with another password between: its check fails and ends the plan).
encrypted = []
for e in chain[:2] + [rawzip.entry('x', b'other password', method=0)] + chain[2:]:
    stored = zip_crypto(e['stored'], e['crc'], b'pw' if e['name'] != b'x' else b'other')
    encrypted.append(dict(e, stored=stored, csize=len(stored), flag=e['flag'] | 1))
archives['encrypted.zip'] = raw(encrypted)
# A longer package: encrypted entries of sizes from none to 30 KB, deflated
# and stored, decrypted several at a time as they are read ahead; a plain
# entry between ends one run and the next begins after it.
package = []
for k in range(16):
    plain = (TEXT * 5)[:k * k * 120]
    e = rawzip.entry('p%02d' % k, rawzip.raw_deflate(plain), method=8, plain=plain) if k % 3 else \
        rawzip.entry('p%02d' % k, plain, method=0)
    stored = zip_crypto(e['stored'], e['crc'])
    package.append(dict(e, stored=stored, csize=len(stored), flag=e['flag'] | 1))
    if k == 9:
        package.append(rawzip.entry('plain', TEXT[:700], method=0))
archives['package.zip'] = raw(package)
for name, data in archives.items():
    put('decode_ahead_fuzz', name, data)
    put('zip_extract_fuzz', name, data)
    for first in (0, 1, 0x10):
        put('zip_directory_fuzz', '%02x-%s' % (first, name), bytes([first]) + data)

# Inflate: the sizes, then a raw deflate stream (stored, fixed, dynamic).
for level, strategy, name in ((0, 0, 'stored'), (9, zlib.Z_FIXED, 'fixed'), (9, 0, 'dynamic'),
                              (1, zlib.Z_HUFFMAN_ONLY, 'huffman')):
    stream = rawzip.raw_deflate(TEXT, level, strategy)
    put('inflate_fuzz', name, struct.pack('<II', len(TEXT), len(stream)) + stream)
    put('deflate64_fuzz', name, struct.pack('<II', len(TEXT), len(stream)) + stream)

for i, (pattern, name) in enumerate([(b'*.txt', b'readme.txt'), (b'<a-z>?', b'ab'), (b'*<!x>', b'abc'),
                                     (b'docs\\*', b'docs\\old\\b.txt'), (b'*\\readme.txt', b'a\\README.TXT'),
                                     (b'<^a-c>*<0-9>', b'z99')]):
    put('wildcard_fuzz', 'p%d' % i, pattern + b'\0' + name)

put('ini_fuzz', 'files.ini', b'[ExeFiles]\r\nCount=3\r\n0=bin\\a.exe\r\n1=b.dll\r\n\r\n[a.exe]\r\nParams=$10\r\n')
put('ini_fuzz', 'queue.ini', '; очередь\r\n[Files]\r\nN=1\r\n[a.exe]\r\nEnabled=1\r\nExecute=0\r\n'.encode('cp1251'))

# The legacy methods: each entry of the test fixtures' old archives, alone, for
# its decoder; the small archives whole for the reader.
legacy = os.path.join(os.path.dirname(__file__), '..', 'tests', 'fixtures', 'legacy')
for archive in sorted(os.listdir(legacy)):
    path = os.path.join(legacy, archive)
    if not archive.lower().endswith('.zip'):
        continue
    data = open(path, 'rb').read()
    if len(data) < 100000:
        put('zip_extract_fuzz', 'legacy-' + archive, data)
    for i, info in enumerate(zipfile.ZipFile(path).infolist()[:20]):
        at = info.header_offset
        n, m = struct.unpack('<HH', data[at + 26:at + 30])
        body = data[at + 30 + n + m:at + 30 + n + m + info.compress_size]
        sizes = struct.pack('<II', info.file_size, info.compress_size)
        name = '%s-%d' % (archive, i)
        if info.compress_type == 1:
            put('unshrink_fuzz', name, sizes + body)
        elif 2 <= info.compress_type <= 5:
            put('unreduce_fuzz', name, bytes([info.compress_type - 2]) + sizes + body)
        elif info.compress_type == 6:
            put('explode_fuzz', name, bytes([info.flag_bits & 6]) + sizes + body)

# The installer: a manifest, a NUL, the queue already there.
manifest = (b'[ExeFiles]\r\nCount=4\r\nFile0=a.exe\r\nCDir0=C:\\KORA\r\nExecute0=1\r\nParams0=$10\r\n'
            b'File1=b.dll\r\nFile2=..\\..\\Station.ini\r\nEnabled=1\r\n')
put('install_fuzz', 'manifest', manifest + b'\0' + b'; kept\r\n[FILES]\r\nold.exe=\r\n[old.exe]\r\nCDir=C:\\KORA\r\n')
put('install_fuzz', 'no-queue', manifest)

# A public key and signatures as minisign 0.11 wrote them (a hashed and a legacy one).
put('minisign_fuzz', 'public.pub', 'untrusted comment: minisign public key 2E1B868C79262368\nRWRoIyZ5jIYbLg060wfJ+CcVVtEKteTGGzOZQX7nHCSH2WcMkvmraomY\n'.encode())
put('minisign_fuzz', 'hashed.minisig', 'untrusted comment: signature from minisign secret key\nRURoIyZ5jIYbLh30s2bq+PpG9O3gQ14LShOm8GtqUSmrQ/SMSg2SyD0k8BHBRodNp+LDnROdZ63x3hWkm3ail4xOE8oIUCI8lwc=\ntrusted comment: timestamp:1797138305\tfile:f\thashed\nl7oypHA2ZgXKPgTYPhhkSR1t7If4nRyuhVXf8juXBR2rqg4LD82zLOVY7l4WKlvhlgv5tA+rtcUcr7nw7LcnCA==\n'.encode())
put('minisign_fuzz', 'legacy.minisig', 'untrusted comment: signature from minisign secret key\nRWRoIyZ5jIYbLhxbuIC9x0yQgz1IFBQmE5TsxgmiOLyP6RAZpkTX0RDtNpbFHl0QMSZiHIbzp2BWIBmLuxQ+X84xsEh5grUpSwg=\ntrusted comment: my comment\ndZAaYRE+T7go0tHtLco3cjJGMLvYNH0QPM/QlP1TwLCFeLytWslJbQwEPS7fif9V2pGqRO+kWVT76hKBCUclCg==\n'.encode())
