#!/usr/bin/env bash
# The layer order of scripts/check-layers, run on small trees of its own: a copy of the script (its
# allowance list replaced by the case's) beside a few system folders. Each case says what the
# check must answer: its exit status and the lines it must print.
#
# Usage: tests/scripts/check-layers-tests.sh   (exit status 1 when a case fails)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/check-layers-tests.XXXXXX")
trap 'rm -rf "$work"' EXIT

passed=0
failed=0

# A fresh tree whose copy of the script allows the includes given (file:header, one per argument).
new_tree() {
    tree="$work/tree"
    rm -rf "$tree"
    mkdir -p "$tree/scripts"
    local entries=""
    for entry in "$@"; do entries+="    $entry"$'\n'; done
    awk -v entries="$entries" '
        /^LAYER_ORDER_ALLOWED=\(/ { print; printf "%s", entries; skipping = 1; next }
        skipping && /^\)/ { skipping = 0 }
        !skipping { print }' "$root/scripts/check-layers" > "$tree/scripts/check-layers"
}

# A source file of the tree with the given lines.
source_file() {
    local path="$tree/$1"
    shift
    mkdir -p "$(dirname "$path")"
    printf '%s\n' "$@" > "$path"
}

# Runs the check on the tree and compares its status and output with what the case expects:
# expect NAME STATUS [TEXT...] (each TEXT must appear as a whole line, or as the start of one).
expect() {
    local name=$1 status=$2
    shift 2
    local output rc
    output=$(bash "$tree/scripts/check-layers" 2>&1)
    rc=$?
    local ok=1
    [ "$rc" -eq "$status" ] || ok=0
    for text in "$@"; do
        grep -qF -- "$text" <<<"$output" || ok=0
    done
    if [ $ok -eq 1 ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $name (exit status $rc, expected $status; expected lines: $*)"
        echo "$output" | sed 's/^/    /'
    fi
}

# A tree whose includes all go downward or stay in their layer passes: folders of one layer
# include each other, subfolders are their folder's layer, the exported headers are Browser's to
# include, tests may include anything, and includes inside comments are not read.
new_tree
source_file Shared/TString.h '#pragma once'
source_file Shared/Tavin/RV_TView.cpp '#include "Shared/TString.h"' '#include "Platform/Object/QOObject.h"'
source_file Nodes/TRENode.h '#pragma once' '#include "Shared/TString.h"' '#include "Cloud/NimbraDrive.h"'
source_file Cloud/NimbraDrive.h '#pragma once' '#include "Tags/RV_TTagInfo.h"'
source_file Tags/RV_TTagInfo.h '#pragma once' '#include "Nodes/TRENode.h"'
source_file ItemInfo/TIconFetcher.cpp '#include "Nodes/TRENode.h"' '#include <vector>'
source_file Commands/RV_TMenu.cpp '#include "Operations/UAlerts.h"' '#include "ItemInfo/TIconFetcher.h"'
source_file Browser/ListView/RV_TListView.cpp '#include "Browser/DataSource/TSortBy.h"' '#include "Commands/RV_TMenu.h"' \
    '#include "Public/RVRovanView.h"'
source_file Public/RVRovanView.h '#pragma once' '#include "Shared/TString.h"'
source_file Hosts/rovan-panel.cpp '#include "Public/RVRovanView.h"' '#include "Platform/Object/QOObject.h"'
source_file tests/Shared/TStringTests.cpp '#include "Browser/ListView/RV_TListView.h"'
source_file Shared/TNotes.cpp '// #include "Browser/RVContainerController.h"' '/*' '#include "Nodes/TRENode.h"' '*/'
expect "includes downward and within a layer" 0 "check-layers: the layer rules hold"

# Each include into a higher layer fails, named by its file and line and by the two folders.
new_tree
source_file Shared/Tavin/RV_TShrinkToFitController.cpp '#include "Shared/TString.h"' '' \
    '#include "Browser/ListView/RV_TListView.h"'
source_file Shared/TError.h '#pragma once' '#include "Nodes/TRENode.h"'
source_file Nodes/TRENodeIcons.cpp '#include "ItemInfo/TIconFetcher.h"'
source_file Cloud/NimbraStatusTexts.cpp '  #  include "ItemInfo/RV_TFileSizeFormatter.h"'
source_file ItemInfo/RV_TNodesAndValues.cpp '#include "Operations/UAlerts.h"'
source_file Operations/UAlerts.cpp '#include "Browser/TBrowserSettings.h"'
source_file Browser/RV_TBrowserViewController.cpp '#include "Hosts/PanelArguments.h"'
source_file Public/RVRovanView.h '#include <Hosts/PanelChooser.h>'
expect "includes upward" 1 \
    'Shared/Tavin/RV_TShrinkToFitController.cpp:3: layer-order: #include "Browser/ListView/RV_TListView.h"   (Shared is below Browser)' \
    'Shared/TError.h:2: layer-order: #include "Nodes/TRENode.h"   (Shared is below Nodes)' \
    'Nodes/TRENodeIcons.cpp:1: layer-order: #include "ItemInfo/TIconFetcher.h"   (Nodes is below ItemInfo)' \
    'Cloud/NimbraStatusTexts.cpp:1: layer-order: #  include "ItemInfo/RV_TFileSizeFormatter.h"   (Cloud is below ItemInfo)' \
    'ItemInfo/RV_TNodesAndValues.cpp:1: layer-order: #include "Operations/UAlerts.h"   (ItemInfo is below Operations)' \
    'Operations/UAlerts.cpp:1: layer-order: #include "Browser/TBrowserSettings.h"   (Operations is below Browser)' \
    'Browser/RV_TBrowserViewController.cpp:1: layer-order: #include "Hosts/PanelArguments.h"   (Browser is below Hosts)' \
    'Public/RVRovanView.h:1: layer-order: #include <Hosts/PanelChooser.h>   (Public is below Hosts)' \
    'check-layers: 8 line(s) break the layer rules'

# A listed include passes, and the list excuses only that header of that file.
new_tree Shared/TError.cpp:Operations/UAlerts.h Nodes/TRENodeVector.cpp:Operations/UAlerts.h
source_file Shared/TError.cpp '#include "Shared/TError.h"' '#include "Operations/UAlerts.h"'
source_file Nodes/TRENodeVector.cpp '#include "Operations/UAlerts.h"'
expect "listed includes" 0 "check-layers: the layer rules hold (2 includes against the layer order still allowed)"
source_file Shared/TError.cpp '#include "Shared/TError.h"' '#include "Operations/UAlerts.h"' '#include "Operations/TLaunch.h"'
source_file Shared/TErrorAlerts.cpp '#include "Operations/UAlerts.h"'
expect "an include beside a listed one" 1 \
    'Shared/TError.cpp:3: layer-order: #include "Operations/TLaunch.h"' \
    'Shared/TErrorAlerts.cpp:1: layer-order: #include "Operations/UAlerts.h"'

# A listed include that the file no longer has fails as stale, and so does one of a file that is
# gone, until the list is shortened.
new_tree Shared/TError.cpp:Operations/UAlerts.h Nodes/TRENodeVector.cpp:Operations/UAlerts.h
source_file Shared/TError.cpp '#include "Shared/TError.h"' '// #include "Operations/UAlerts.h"'
expect "stale allowances" 1 \
    'scripts/check-layers: layer-order: stale allowance: Shared/TError.cpp no longer includes Operations/UAlerts.h (take it off LAYER_ORDER_ALLOWED)' \
    'scripts/check-layers: layer-order: stale allowance: Nodes/TRENodeVector.cpp no longer includes Operations/UAlerts.h (take it off LAYER_ORDER_ALLOWED)'

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
