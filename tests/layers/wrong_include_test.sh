#!/usr/bin/env bash
# The layer check refuses each kind of wrong include: a copy of the sources and tests with one
# wrong line added must fail the check, and the copy without it must pass.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
checker="$root/tests/layers/check_includes.py"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cases=(
  "src/label/label_window.h|#include \"customers/search_dialog.h\""
  "src/dbase/table.h|#include \"controls/button.h\""
  "src/core/error.h|#include <QString>"
  "src/dbase/field.h|#include <QtCore/QByteArray>"
  "src/printing/printer.h|#include <QWidget>"
  "src/customer_table/customer_table.h|#include \"label/label_window.h\""
  "src/dbase/format/layout.h|#include \"dbase/table.h\""
  "src/dbase/format/value_codec.h|#include \"dbase/index/index_tag.h\""
  "src/dbase/format/codepage.h|#include \"dbase/storage/mapped_file.h\""
  "src/dbase/index/index_tag.h|#include \"dbase/table.h\""
  "src/dbase/index/tag_key.h|#include \"dbase/table_state.h\""
  "src/dbase/table.cpp|#include <unistd.h>"
  "src/dbase/index/index_tree.cpp|#include <sys/mman.h>"
  "src/printing/printer.cpp|#include <cups/cups.h>"
  "src/printing/printer.cpp|#include \"printing/cups/cups_print_spooler.h\""
  "src/printing/printer.cpp|#include <windows.h>"
  "src/printing/cups/page_canvas.cpp|#include <winspool.h>"
  "src/printing/win32/windows_print_spooler.cpp|#include <cups/cups.h>"
  "src/printing/win32/windows_print_job.cpp|#include <QString>"
  "src/printing/win32/gdi_page.cpp|#include \"printing/cups/page_canvas.h\""
  "tests/dbase/crash_test.cpp|#include <unistd.h>"
  "tests/core/pinned_locale.h|#include <sys/stat.h>"
  "tests/support/test_system.cpp|#include <windows.h>"
)

copy() {
  rm -rf "$scratch/src" "$scratch/tests"
  cp -r "$root/src" "$root/tests" "$scratch/"
}

copy
/usr/bin/python3 "$checker" "$scratch" >/dev/null || { echo "the unchanged sources fail the check"; exit 1; }

failed=0
for case in "${cases[@]}"; do
  file=${case%%|*}
  line=${case#*|}
  copy
  printf '%s\n' "$line" >> "$scratch/$file"
  if /usr/bin/python3 "$checker" "$scratch" >/dev/null; then
    echo "not refused: $line in $file"
    failed=1
  fi
done
exit $failed
