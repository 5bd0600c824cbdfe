#!/usr/bin/python3
"""Writes the window benchmark's two customer files, as a user grows one: python3-dbf writes a
table of 7 customers with the fields of the program's CLIENTES.dbf, and the large one is that
file with customers appended behind them (their bytes written straight after the last record and
the header's count raised, as bulk loaders do) up to a million.

    customer_tables.py FOLDER
        FOLDER/customers-7/CLIENTES.dbf and FOLDER/customers-1000000/CLIENTES.dbf; a file that
        already holds its count is left alone.
"""
import os
import shutil
import struct
import sys

import dbf

FIELDS = ("CLIENTE C(10); NOMBRE C(60); DIRECCION C(60); COLONIA C(40); POBLACION C(40); "
          "CODPOS C(5)")
WIDTHS = (10, 60, 60, 40, 40, 5)
FIRST = [
    ("C00101", "GERMAN IBANEZ NUNEZ", "AV. LAZARO CARDENAS NO. 3355", "COL. JARDINES DEL BOSQUE",
     "QUERETARO, QRO.", "68340"),
    ("C00102", "LUCIA GUEMES VILLASENOR", "AV. REVOLUCION NO. 71", "COL. SAN ANDRES",
     "SAN JUAN DE LOS LAGOS, JAL.", "36287"),
    ("C00103", "RAMON ORTIZ PENA", "CALLE HIDALGO NO. 12", "COL. CENTRO", "MORELIA, MICH.",
     "58000"),
    ("C00104", "ROSA MARIA DIAZ", "CALLE MORELOS NO. 450", "COL. AMERICANA", "GUADALAJARA, JAL.",
     "44160"),
    ("C00105", "JOSE LUIS GARCIA", "AV. JUAREZ NO. 8", "COL. CENTRO", "LEON, GTO.", "37000"),
    ("C00106", "ANA SOFIA RUIZ", "CALLE ALLENDE NO. 301", "COL. OBRERA", "PUEBLA, PUE.",
     "72000"),
    ("C00107", "PEDRO SANCHEZ MORENO", "AV. UNIVERSIDAD NO. 1500", "COL. DEL VALLE",
     "CIUDAD DE MEXICO", "03100"),
]
SURNAMES = ("GARCIA", "LOPEZ", "MARTINEZ", "SANCHEZ", "PEREZ", "GOMEZ", "RUIZ", "DIAZ",
            "MORENO", "MUNOZ")
GIVEN = ("JUAN", "MARIA", "JOSE", "ANA", "LUIS", "CARMEN", "PEDRO", "ROSA")


def held(path):
    """The header's record count, or None when there is no such file."""
    try:
        with open(path, "rb") as f:
            return struct.unpack("<I", f.read(8)[4:8])[0]
    except OSError:
        return None


def make_small(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    new = os.path.join(os.path.dirname(path), "NEW.dbf")  # python3-dbf wants a .dbf name
    table = dbf.Table(new, FIELDS, dbf_type="db3", codepage="cp1252")
    table.open(dbf.READ_WRITE)
    for customer in FIRST:
        table.append(customer)
    table.close()
    os.replace(new, path)


def record(i):
    values = ("C%07d" % i,
              "%s %s %s %d" % (SURNAMES[i % 10], SURNAMES[i // 10 % 10], GIVEN[i // 100 % 8], i),
              "CALLE %s NO. %d" % (SURNAMES[i // 7 % 10], i % 500), "COL. CENTRO",
              "GUADALAJARA, JAL.", "%05d" % (44000 + i % 1000))
    return b" " + b"".join(v.encode("ascii").ljust(w)[:w] for v, w in zip(values, WIDTHS))


def grow(small, path, count):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    new = path + ".new"
    shutil.copyfile(small, new)
    with open(new, "r+b") as f:
        header = f.read(12)
        held_now, header_length, record_length = struct.unpack("<IHH", header[4:12])
        if record_length != 1 + sum(WIDTHS):
            sys.exit("customer_tables.py: python3-dbf wrote records of %d bytes" % record_length)
        f.seek(header_length + held_now * record_length)
        f.truncate()
        batch = []
        for i in range(held_now, count):
            batch.append(record(i))
            if len(batch) == 10000:
                f.write(b"".join(batch))
                batch = []
        f.write(b"".join(batch) + b"\x1a")
        f.seek(4)
        f.write(struct.pack("<I", count))
    os.replace(new, path)


def main(folder):
    small = os.path.join(folder, "customers-7", "CLIENTES.dbf")
    large = os.path.join(folder, "customers-1000000", "CLIENTES.dbf")
    if held(small) != len(FIRST):
        make_small(small)
    if held(large) != 1000000:
        grow(small, large, 1000000)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
