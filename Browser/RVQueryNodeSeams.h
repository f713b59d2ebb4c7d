// What searches (Nodes/TMDQueryAliasNode.h) ask of the browser's view settings, installed once at
// set-up: the per-name store of tag windows (RV_TNodeViewSettings) and whether a list column's
// identifier names a metadata attribute (RV_TListViewSettings::columnIsGlimraAttribute); and what
// they ask of the search: the folders searched from a here node (TSearchManager) and the criteria
// rows of a tag search (RV_TSlicesInterpreter).
#pragma once

namespace RVQueryNodeSeams {
void Install();
} // namespace RVQueryNodeSeams
