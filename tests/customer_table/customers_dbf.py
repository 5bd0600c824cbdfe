#!/usr/bin/python3
"""Writes and reads customer tables with python3-dbf, a dBASE implementation independent of ours.

    customers_dbf.py make PATH KIND CODEPAGE FIELDS RECORDS [DELETED]
        KIND: db3, fp or vfp; FIELDS: python3-dbf field list ("NOMBRE C(40); CLIENTE N(6,0)");
        RECORDS: a JSON list of records, each a list of values (null for a blank field, an
        ISO text for a date or date-time); DELETED: comma-separated record numbers (from 1, as
        dBASE counts) to mark deleted.
    customers_dbf.py append PATH FIELDS RECORD
        Appends one record (a JSON list of values, as in RECORDS) to an existing table.
    customers_dbf.py delete PATH NUMBER
        Marks record NUMBER (from 1, as dBASE counts) deleted.
    customers_dbf.py set PATH NUMBER FIELD TEXT
        Sets field FIELD of record NUMBER to TEXT in place (the file keeps its size).
    customers_dbf.py pack PATH
        Removes the deleted records, rewriting the file in place (shorter).
    customers_dbf.py replace PATH
        Writes a packed copy beside PATH and renames it over PATH, as programs that rebuild a
        table do.
    customers_dbf.py dump PATH
        One line per record: "*" when deleted or "-", then a tab and the values separated by tabs:
        texts without their trailing blanks, numbers, "null" for a blank value.
"""
import datetime
import decimal
import json
import os
import sys

import dbf

# Deleting, packing and replacing records are the engine tests' own, shared.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dbase"))
from dbf_tool import delete, pack, replace, set_value  # noqa: E402


def field_kinds(fields):
    """(type letter, nullable) of each field of a python3-dbf field list."""
    parts = [part.split() for part in fields.split(";") if part.strip()]
    return [(words[1][0].upper(), "null" in [w.lower() for w in words[2:]]) for words in parts]


def to_python(value, kind):
    kind, nullable = kind
    if value is None:
        return dbf.Null if nullable else None
    if kind == "Y":
        return decimal.Decimal(str(value))
    if kind == "D":
        return datetime.date.fromisoformat(value)
    if kind == "T":
        return datetime.datetime.fromisoformat(value)
    return value


def make(path, kind, codepage, fields, records, deleted):
    table = dbf.Table(path, fields, dbf_type=kind, codepage=codepage)
    table.open(dbf.READ_WRITE)
    kinds = field_kinds(fields)
    for record in records:
        table.append(tuple(to_python(v, k) for v, k in zip(record, kinds)))
    for number in deleted:
        dbf.delete(table[number - 1])
    table.close()


def append(path, fields, record):
    table = dbf.Table(path)
    table.open(dbf.READ_WRITE)
    table.append(tuple(to_python(v, k) for v, k in zip(record, field_kinds(fields))))
    table.close()


def text(value):
    if value is None or value is dbf.Null:
        return "null"
    if isinstance(value, str):
        return value.rstrip(" ")
    if isinstance(value, (datetime.date, datetime.datetime)):
        return value.isoformat()
    return str(value)


def dump(path):
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    for record in table:
        flag = "*" if dbf.is_deleted(record) else "-"
        print("\t".join([flag] + [text(value) for value in record]))
    table.close()


def main(args):
    if args[0] == "make":
        deleted = [int(n) for n in args[6].split(",")] if len(args) > 6 and args[6] else []
        make(args[1], args[2], args[3], args[4], json.loads(args[5]), deleted)
    elif args[0] == "append":
        append(args[1], args[2], json.loads(args[3]))
    elif args[0] == "delete":
        delete(args[1], [args[2]])
    elif args[0] == "set":
        set_value(args[1], int(args[2]), args[3], args[4])
    elif args[0] == "pack":
        pack(args[1])
    elif args[0] == "replace":
        replace(args[1])
    elif args[0] == "dump":
        dump(args[1])
    else:
        sys.exit("unknown command " + args[0])


if __name__ == "__main__":
    main(sys.argv[1:])
