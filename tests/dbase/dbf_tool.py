#!/usr/bin/python3
"""Makes and reads tables with python3-dbf, an implementation independent of ours.

    dbf_tool.py make PATH KIND CODEPAGE   writes a sample table (KIND: db3, fp, vfp, vfpblank, vfpmix)
    dbf_tool.py customers PATH TYPE COUNT writes COUNT customers (TYPE: fp or vfp): CLIENTE
                                          "M000000001"..., NOMBRE "NOMBRE 1"...
    dbf_tool.py set PATH NUMBER FIELD TEXT
                                          sets a character field of record NUMBER (1-based)
    dbf_tool.py setnumber PATH NUMBER FIELD N
                                          sets a numeric field of record NUMBER to the integer N
    dbf_tool.py dump PATH                 prints every record as python3-dbf reads it
    dbf_tool.py delete PATH NUMBER...     flags the records (1-based numbers) deleted
    dbf_tool.py pack PATH                 removes the deleted records, rewriting the file in place
    dbf_tool.py replace PATH              writes a packed copy and renames it over PATH

The dump has one line "R <deleted>" per record followed by one line per field:
"s <hex of the text in code page 1252>", "n <number>", "null", "b 0|1", "d YYYY-MM-DD" or
"dt YYYY-MM-DDTHH:MM:SS.ffffff". Texts lose their trailing blanks.
"""
import datetime
import decimal
import os
import shutil
import sys

import dbf

# A name per code page that uses letters beyond ASCII which that code page and 1252 both hold,
# or, for Cyrillic pages, letters 1252 lacks (they read as "?").
NAMES = {
    "cp437": "Peña Ñandú", "cp850": "Peña Ñandú", "cp852": "Dvořák Łódź", "cp865": "Søren Ås",
    "cp866": "Жуков Иван", "cp1250": "Dvořák Łódź", "cp1251": "Жуков Иван", "cp1252": "Peña Ñandú",
}

FIELD_LISTS = {
    "db3": "NAME C(20); CODE N(4,0); BIG N(12,0); PRICE N(9,2); OK L; BORN D",
    "fp": "NAME C(20); CODE N(4,0); BIG N(12,0); PRICE F(9,2); OK L; BORN D; NOTE M",
    "vfp": "NAME C(20) null; CODE N(4,0) null; BIG I null; PRICE Y null; OK L null; "
           "BORN D null; SEEN T null; RATE B null",
    # Nullable fields first: python3-dbf numbers a null bit by the field's place among all the
    # fields, Visual FoxPro among the fields that have one; the two agree only in this order.
    "vfpblank": "I I; Y Y; B B; T T",
    "vfpmix": "NAME C(10) null; CODE N(4,0) null; BORN D null; CITY C(10); QTY N(3,0); OK L",
}
DBF_TYPES = {"db3": "db3", "fp": "fp", "vfp": "vfp", "vfpblank": "vfp", "vfpmix": "vfp"}


def make_mixed(table):
    table.append(("ANA", 12, datetime.date(2020, 1, 2), "LEON", 5, True))
    table.append((dbf.Null, 7, dbf.Null, "TOLUCA", 0, False))
    table.append(("LUIS", dbf.Null, datetime.date(1999, 12, 31), "", 9, False))
    table.append((dbf.Null, dbf.Null, dbf.Null, "X", 1, True))


def make(path, kind, codepage):
    table = dbf.Table(path, FIELD_LISTS[kind], dbf_type=DBF_TYPES[kind], codepage=codepage)
    table.open(dbf.READ_WRITE)
    if kind == "vfpmix":
        make_mixed(table)
        table.close()
        return
    if kind == "vfpblank":
        table.append()
        table.close()
        return
    name = NAMES[codepage]
    born = datetime.date(1987, 6, 5)
    if kind == "vfp":
        table.append((name, 12, 123456789, decimal.Decimal("1234.5678"), True, born,
                      datetime.datetime(2021, 3, 4, 5, 6, 7), 0.25))
        table.append()
        table.append(("BORRADO", 99, 1, 1, False, born, datetime.datetime(2000, 1, 1), 1.0))
        table.append(("X" * 20, -5, -7, decimal.Decimal("-3.5"), False, born,
                      datetime.datetime(1999, 12, 31, 23, 59, 59), -1.5))
        table.append((dbf.Null,) * 8)
    else:
        extra = ("una nota",) if kind == "fp" else ()
        table.append((name, 12, 123456789012, 1234.56, True, born) + extra)
        table.append()
        table.append(("BORRADO", 99, 1, 1, False, born) + extra)
        table.append(("X" * 20, -5, -7, -3.5, False, born) + extra)
    dbf.delete(table[2])
    table.close()


def line(value):
    if value is None or value is dbf.Null:
        return "null"
    if isinstance(value, bool) or value is dbf.Truth or value is dbf.Falsth:
        return "b %d" % bool(value)
    if isinstance(value, (int, float, decimal.Decimal)):
        return "n %r" % float(value) if not isinstance(value, int) else "n %d" % value
    if isinstance(value, datetime.datetime):
        return "dt " + value.strftime("%Y-%m-%dT%H:%M:%S.%f")
    if isinstance(value, datetime.date):
        return "d " + value.strftime("%Y-%m-%d")
    if isinstance(value, str):
        return "s " + value.rstrip(" ").encode("cp1252", errors="replace").hex()
    return "? " + type(value).__name__


def customers(path, dbf_type, count):
    # python3-dbf gives a FoxPro 2 table its version byte (0xF5) only when it has a memo field.
    fields = "CLIENTE C(10); NOMBRE C(30)" + ("; NOTA M" if dbf_type == "fp" else "")
    table = dbf.Table(path, fields, dbf_type=dbf_type, codepage="cp1252")
    table.open(dbf.READ_WRITE)
    for n in range(1, count + 1):
        table.append(("M%09d" % n, "NOMBRE %d" % n) + (("",) if dbf_type == "fp" else ()))
    table.close()


def set_value(path, number, field, value):
    table = dbf.Table(path)
    table.open(dbf.READ_WRITE)
    with table[number - 1] as record:
        record[field.lower()] = value
    table.close()


def dump(path):
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    for record in table:
        print("R %d" % dbf.is_deleted(record))
        for value in record:
            print(line(value))
    table.close()


def delete(path, numbers):
    table = dbf.Table(path)
    table.open(dbf.READ_WRITE)
    for number in numbers:
        dbf.delete(table[int(number) - 1])
    table.close()


def pack(path):
    table = dbf.Table(path)
    table.open(dbf.READ_WRITE)
    table.pack()
    table.close()


def replace(path):
    copy = path + ".new.dbf"
    shutil.copyfile(path, copy)
    pack(copy)
    os.rename(copy, path)


def main():
    if sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3], sys.argv[4])
    elif sys.argv[1] == "customers":
        customers(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif sys.argv[1] == "set":
        set_value(sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5])
    elif sys.argv[1] == "setnumber":
        set_value(sys.argv[2], int(sys.argv[3]), sys.argv[4], int(sys.argv[5]))
    elif sys.argv[1] == "dump":
        dump(sys.argv[2])
    elif sys.argv[1] == "delete":
        delete(sys.argv[2], sys.argv[3:])
    elif sys.argv[1] == "pack":
        pack(sys.argv[2])
    elif sys.argv[1] == "replace":
        replace(sys.argv[2])
    else:
        raise SystemExit("unknown command " + sys.argv[1])


if __name__ == "__main__":
    main()
