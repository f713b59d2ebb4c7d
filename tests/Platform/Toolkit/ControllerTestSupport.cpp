/*
 * Publishes the fixtures' accessors under string keys, so key-value coding, observing and bindings
 * can reach them. On CTItem, "kids" shares the accessors of "children", while CTFrozenItem
 * declares "children" again without a setter. CTView's bindings are editable except "content", so
 * a changed selection or sort can travel back.
 */
#include "ControllerTestSupport.h"

namespace controllertest {

QO_DEFINE_CLASS(CTItem, QOObject)
QO_PROPERTY("name", name, setName)
QO_PROPERTY("rank", rank, setRank)
QO_PROPERTY("isLeaf", isLeaf, setLeaf)
QO_PROPERTY("children", children, setChildren)
QO_PROPERTY("kids", children, setChildren)
QO_READONLY_PROPERTY("data", data)
QO_END_CLASS

QO_DEFINE_CLASS(CTFrozenItem, CTItem)
QO_READONLY_PROPERTY("children", children)
QO_END_CLASS

QO_DEFINE_CLASS(CTView, QOObject)
QO_PROPERTY("content", content, setContent)
QO_PROPERTY("selectionIndexes", selectionIndexes, setSelectionIndexes)
QO_PROPERTY("selectionIndexPaths", selectionIndexPaths, setSelectionIndexPaths)
QO_PROPERTY("sortDescriptors", sortDescriptors, setSortDescriptors)
QO_EXPOSED_BINDING("content")
QO_EDITABLE_BINDING("selectionIndexes")
QO_EDITABLE_BINDING("selectionIndexPaths")
QO_EDITABLE_BINDING("sortDescriptors")
QO_END_CLASS

QO_DEFINE_CLASS(CTModel, QOObject)
QO_PROPERTY("items", items, setItems)
QO_END_CLASS

QO_DEFINE_CLASS(CTRecorder, QOObject)
QO_END_CLASS

} // namespace controllertest
