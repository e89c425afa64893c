#!/usr/bin/env bash
# Refreshes the translation sources from the code (keeps every existing translation); new texts appear
# as unfinished entries to translate in resources/translations/*.ts.
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate -no-obsolete -locations none app -ts resources/translations/tonequill_de.ts
lupdate -no-obsolete -locations none lv_toolkit -ts resources/translations/toolkit_{de,es,fr,it}.ts
