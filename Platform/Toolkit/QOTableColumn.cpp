/*
 * Holds one column's settings and cells, and reports changes of width, visibility, header and
 * bound content through a table pointer that may be null. Requests for a width, including those
 * made when a limit moves, meet in setWidth, which clamps, notifies observers and then calls the
 * table. A "value" or "selectedIndex" binding lives in one record object that observes the
 * controller and calls back into the column; bound values are not cached but read on request. The
 * record does not own the column, so unbind and dealloc stop it and clear its back-pointer before
 * letting it go.
 */
#include "Platform/Toolkit/QOTableColumn.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOSortDescriptor.h"
#include "Platform/Toolkit/QOCoder.h"
#include "Platform/Toolkit/QOPopUpButton.h"
#include "Platform/Toolkit/QOTableHeaderView.h"
#include "Platform/Toolkit/QOTableSupport.h"
#include "Platform/Toolkit/QOTableView.h"

#include <algorithm>

// A column's own binding: the observed object, the key path split at its first component when
// that is "arrangedObjects", and the observation that reloads the table when the arranged
// objects change.
class QOTableColumnBinding final : public QOObject {
    QO_CLASS(QOTableColumnBinding, QOObject)
public:
    QOStrong<QOString> fName;
    // Weak, so a binding does not keep its controller alive. Once the controller is gone, row
    // values read through it are null and the row count is -1.
    QOWeak<QOObject> fObserved;
    QOStrong<QOString> fKeyPath;
    QOStrong<QOString> fRest; // the key path after "arrangedObjects." (null: the object itself)
    QOStrong<QODictionary> fOptions;
    QOTableColumn* fColumn = nullptr; // back-pointer: the column holds the binding
    // True for "arrangedObjects" itself and for paths that begin with "arrangedObjects.". It
    // decides both which key is observed and how a row's value is read, so it must be set before
    // start.
    bool fPerRow = false;
    bool fObserving = false;

    void start() {
        QOStrong<QOObject> observed = fObserved.lock();
        if (!observed) return;
        // Options of 0 ask for no old or new values: the callback only needs to know that
        // something changed, because values are read afresh afterwards.
        observed->addObserver_forKeyPath_options_context(
            this, fPerRow ? QOSTR("arrangedObjects") : fKeyPath.get(), 0, nullptr);
        fObserving = true;
    }
    void stop() {
        if (!fObserving) return;
        // Cleared even when the observed object has already gone, so a second stop does nothing.
        fObserving = false;
        // The key must be the one start registered under, so fPerRow and fKeyPath must stay
        // unchanged while the observation runs.
        if (QOStrong<QOObject> observed = fObserved.lock())
            observed->removeObserver_forKeyPath(this, fPerRow ? QOSTR("arrangedObjects") : fKeyPath.get());
    }
    void observeValueForKeyPath_ofObject_change_context(const QOString*, QOObject*, QODictionary*,
                                                        void*) override {
        // The column pointer is null once the column has unbound or died, and a late notification
        // is then dropped.
        if (fColumn) fColumn->boundContentDidChange();
    }

protected:
    ~QOTableColumnBinding() override = default;
};

QO_DEFINE_CLASS(QOTableColumnBinding, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(QOTableColumn, QOObject)
QO_PROPERTY("identifier", identifier, setIdentifier)
QO_PROPERTY("width", width, setWidth)
QO_PROPERTY("minWidth", minWidth, setMinWidth)
QO_PROPERTY("maxWidth", maxWidth, setMaxWidth)
QO_PROPERTY("hidden", isHidden, setHidden)
QO_PROPERTY("editable", isEditable, setEditable)
QO_EXPOSED_BINDING("value")
QO_EXPOSED_BINDING("selectedIndex")
QO_END_CLASS

QOTableColumn::QOTableColumn() = default;
QOTableColumn::~QOTableColumn() = default;

void QOTableColumn::dealloc() {
    // Another holder could keep the record alive beyond this point. Ending the observation and
    // clearing the back-pointer first keeps a later change from calling into a freed column.
    if (fBinding) {
        fBinding->stop();
        fBinding->fColumn = nullptr;
        fBinding.reset();
    }
    QOObject::dealloc();
}

QOTableColumn* QOTableColumn::initWithIdentifier(const QOString* identifier) {
    QOObject::init();
    setIdentifier(identifier);
    // Adopt takes over the reference that new returns; holding the raw pointer in the ordinary way
    // would add a second one and leak the cell.
    fHeaderCell = QOStrong<QOTableHeaderCell>::Adopt((new QOTableHeaderCell)->init());
    fDataCell = QOStrong<QOCell>::Adopt((new QOCell)->initTextCell(QOSTR("")));
    return this;
}

QOTableColumn* QOTableColumn::initWithCoder(QOCoder* coder) {
    auto string = [&](const char* key) -> QOString* {
        QOObject* v = coder ? coder->decodeObjectForKey(QOString::stringWithUTF8String(key)) : nullptr;
        return v && v->isKindOfClass(QOString::Class()) ? static_cast<QOString*>(v) : nullptr;
    };
    auto has = [&](const char* key) {
        return coder && coder->containsValueForKey(QOString::stringWithUTF8String(key));
    };
    // Runs even with a null coder, so the column still gets its cells and default settings. An
    // identifier that is missing or not a string becomes null.
    initWithIdentifier(string("identifier"));
    if (!coder) return this;
    if (QOString* title = string("title")) setTitle(title);
    // The limits are read before the width because setWidth clamps to the limits in force. A
    // stored width of 5 with a stored minimum of 2 would otherwise be raised to the default
    // minimum of 10 and stay there.
    if (has("maxWidth")) setMaxWidth(coder->decodeDoubleForKey(QOSTR("maxWidth")));
    if (has("minWidth")) setMinWidth(coder->decodeDoubleForKey(QOSTR("minWidth")));
    if (has("width")) setWidth(coder->decodeDoubleForKey(QOSTR("width")));
    if (has("resizingMask"))
        setResizingMask(
            static_cast<QOTableColumnResizingOptions>(coder->decodeIntegerForKey(QOSTR("resizingMask"))));
    if (has("hidden")) setHidden(coder->decodeBoolForKey(QOSTR("hidden")));
    if (has("editable")) setEditable(coder->decodeBoolForKey(QOSTR("editable")));
    if (QOString* tip = string("headerToolTip")) setHeaderToolTip(tip);
    return this;
}

void QOTableColumn::setIdentifier(const QOString* identifier) {
    QOChangeValueForKey(this, QOSTR("identifier"),
                        [&] { fIdentifier = QOTableSupport::CopyString(identifier); });
}

// -- Width

void QOTableColumn::setWidth(double width) {
    // With limits 10 and 100000 a request for 4 gives 10. With a minimum of 80 and a maximum of 50
    // the result is 80 for whatever is asked, as the minimum is applied last.
    double clamped = std::max(fMinWidth, std::min(width, fMaxWidth));
    if (clamped == fWidth) return;
    double old = fWidth;
    QOChangeValueForKey(this, QOSTR("width"), [&] { fWidth = clamped; });
    // Called after the change has closed, so the table reads the new width from the column and
    // receives the old one as an argument.
    widthDidChange(old);
}

void QOTableColumn::setMinWidth(double width) {
    // A negative limit is stored as 0. Observers of "minWidth" hear of the limit before any change
    // of "width" that it forces.
    QOChangeValueForKey(this, QOSTR("minWidth"), [&] { fMinWidth = std::max(0.0, width); });
    if (fWidth < fMinWidth) setWidth(fMinWidth);
}

void QOTableColumn::setMaxWidth(double width) {
    // Lowering the maximum can shrink the column, but raising it again does not restore the width:
    // 200 under a new maximum of 150 becomes 150 and stays 150 when the maximum goes to 300.
    QOChangeValueForKey(this, QOSTR("maxWidth"), [&] { fMaxWidth = std::max(0.0, width); });
    // The minimum wins when the limits cross: setWidth clamps to the maximum first.
    if (fWidth > fMaxWidth) setWidth(fMaxWidth);
}

void QOTableColumn::widthDidChange(double oldWidth) {
    if (fTableView) fTableView->columnWidthDidChange(this, oldWidth);
}

void QOTableColumn::sizeToFit() {
    if (!fHeaderCell) return;
    setWidth(fHeaderCell->cellSize().width);
}

void QOTableColumn::setHidden(bool hidden) {
    if (hidden == fHidden) return;
    QOChangeValueForKey(this, QOSTR("hidden"), [&] { fHidden = hidden; });
    if (fTableView) fTableView->columnHiddenDidChange(this);
}

// -- Cells

void QOTableColumn::setHeaderCell(QOTableHeaderCell* cell) {
    // A null cell is ignored, so the column keeps the cell it has and, with it, its title.
    if (!cell) return;
    fHeaderCell = cell;
    if (fTableView) fTableView->columnHiddenDidChange(this);
}

QOString* QOTableColumn::title() const {
    // The title is stored in the header cell and nowhere else, so replacing that cell replaces the
    // title too.
    return fHeaderCell ? fHeaderCell->stringValue() : QOString::emptyString();
}

void QOTableColumn::setTitle(QOString* title) {
    if (fHeaderCell) fHeaderCell->setStringValue(title ? title : QOString::emptyString());
    if (fTableView) fTableView->columnHiddenDidChange(this);
}

void QOTableColumn::setDataCell(QOCell* cell) {
    if (!cell) return;
    fDataCell = cell;
}

// The row is ignored here; a subclass can override this to choose by row. The cell returned is
// still owned by the column and shared by its rows.
QOCell* QOTableColumn::dataCellForRow(QOInteger) {
    return fDataCell.get();
}

void QOTableColumn::setSortDescriptorPrototype(QOSortDescriptor* prototype) {
    fSortDescriptorPrototype = prototype;
}

void QOTableColumn::setHeaderToolTip(const QOString* tip) {
    fHeaderToolTip = QOTableSupport::CopyString(tip);
}

QOObject* QOTableColumn::copy() const {
    // Created through the runtime class, so copying a subclass gives that subclass. Fields a
    // subclass adds need its own override.
    auto* column = static_cast<QOTableColumn*>(qoClass()->createInstance());
    QO_FATAL_CHECK(column, "a table column class makes its instances");
    column->initWithIdentifier(fIdentifier.get());
    // Limits and width are written straight to the fields: they already agree with each other, and
    // going through the setters would clamp against the new column's defaults on the way. The
    // binding is not carried over.
    column->fMaxWidth = fMaxWidth;
    column->fMinWidth = fMinWidth;
    column->fWidth = fWidth;
    column->fEditable = fEditable;
    column->fSortDescriptorPrototype = fSortDescriptorPrototype;
    column->fResizingMask = fResizingMask;
    column->setHeaderToolTip(fHeaderToolTip.get());
    column->fHidden = fHidden;
    if (fHeaderCell)
        column->fHeaderCell =
            QOStrong<QOTableHeaderCell>::Adopt(static_cast<QOTableHeaderCell*>(fHeaderCell->copy()));
    if (fDataCell) column->fDataCell = QOStrong<QOCell>::Adopt(static_cast<QOCell*>(fDataCell->copy()));
    return column;
}

// -- Bindings

QOArray* QOTableColumn::exposedBindings() const {
    return QOArray::arrayWithObjects({QOValueBinding, QOSelectedIndexBinding});
}

void QOTableColumn::bind_toObject_withKeyPath_options(const QOString* binding, QOObject* observable,
                                                      const QOString* keyPath, QODictionary* options) {
    const bool isValue = binding && binding->isEqualToString(QOValueBinding);
    const bool isIndex = binding && binding->isEqualToString(QOSelectedIndexBinding);
    if (!isValue && !isIndex) {
        QOObject::bind_toObject_withKeyPath_options(binding, observable, keyPath, options);
        return;
    }
    // Refused before the old binding is touched, so a call with a null object or key path leaves
    // the present binding working.
    if (!observable || !keyPath) {
        QOLogError(QOTableSupport::Log(), "A table column binding needs an object and a key path");
        return;
    }
    // Both names share one slot, so binding "selectedIndex" also ends a "value" binding. The name
    // passed belongs to the record that unbind releases, so unbind must not read it after its
    // reset.
    if (fBinding) unbind(fBinding->fName.get());
    auto record = QOStrong<QOTableColumnBinding>::Adopt(new QOTableColumnBinding);
    record->init();
    record->fName = QOTableSupport::CopyString(binding);
    record->fObserved = observable;
    record->fKeyPath = QOTableSupport::CopyString(keyPath);
    record->fOptions = options;
    record->fColumn = this;
    QOString* prefix = QOSTR("arrangedObjects");
    if (keyPath->isEqualToString(prefix)) {
        record->fPerRow = true;
    } else if (keyPath->hasPrefix(QOSTR("arrangedObjects."))) {
        record->fPerRow = true;
        size_t skip = prefix->length() + 1;
        // For "arrangedObjects.name" the prefix is 15 characters, skip is 16 and the length is 20,
        // so the rest is the 4 characters "name".
        record->fRest = QOStrong<QOString>(keyPath->substringWithRange({skip, keyPath->length() - skip}));
    }
    // The record is in place before observing starts, so a change that arrives at once already
    // finds the new binding.
    fBinding = record;
    record->start();
    boundContentDidChange();
}

void QOTableColumn::unbind(const QOString* binding) {
    if (fBinding && binding && fBinding->fName->isEqualToString(binding)) {
        fBinding->stop();
        fBinding->fColumn = nullptr;
        fBinding.reset();
        boundContentDidChange();
        return;
    }
    QOObject::unbind(binding);
}

QODictionary* QOTableColumn::infoForBinding(const QOString* binding) const {
    if (fBinding && binding && fBinding->fName->isEqualToString(binding)) {
        QOStrong<QOObject> observed = fBinding->fObserved.lock();
        // The binding has no description once its observed object is gone, even though the record
        // is still held.
        if (!observed) return nullptr;
        QOMutableDictionary* info = QOMutableDictionary::dictionary();
        info->setObject_forKey(observed.get(), QOObservedObjectKey);
        info->setObject_forKey(fBinding->fKeyPath.get(), QOObservedKeyPathKey);
        if (fBinding->fOptions) info->setObject_forKey(fBinding->fOptions.get(), QOOptionsKey);
        return info;
    }
    return QOObject::infoForBinding(binding);
}

bool QOTableColumn::_hasValueBinding() const {
    // Also true for a "selectedIndex" binding, and still true after the observed object has gone.
    return fBinding != nullptr;
}

QOInteger QOTableColumn::_boundRowCount() const {
    // -1 means the binding gives no row count, while 0 means that it is per row but the arranged
    // objects are missing or not an array.
    if (!fBinding || !fBinding->fPerRow) return -1;
    QOStrong<QOObject> observed = fBinding->fObserved.lock();
    if (!observed) return -1;
    QOObject* arranged = observed->valueForKey(QOSTR("arrangedObjects"));
    if (!arranged || !arranged->isKindOfClass(QOArray::Class())) return 0;
    return static_cast<QOInteger>(static_cast<QOArray*>(arranged)->count());
}

QOObject* QOTableColumn::_boundValueForRow(QOInteger row) const {
    if (!fBinding) return nullptr;
    QOStrong<QOObject> observed = fBinding->fObserved.lock();
    if (!observed) return nullptr;
    // One value serves the whole column, so the row is not checked here, not even for being
    // negative.
    if (!fBinding->fPerRow) return observed->valueForKeyPath(fBinding->fKeyPath.get());
    QOObject* arranged = observed->valueForKey(QOSTR("arrangedObjects"));
    if (!arranged || !arranged->isKindOfClass(QOArray::Class()) || row < 0) return nullptr;
    auto* array = static_cast<QOArray*>(arranged);
    if (static_cast<QOUInteger>(row) >= array->count()) return nullptr;
    QOObject* object = array->objectAtIndex(static_cast<QOUInteger>(row));
    if (!fBinding->fRest) return object;
    return object ? object->valueForKeyPath(fBinding->fRest.get()) : nullptr;
}

QOObject* QOTableColumn::_boundValueForObject(QOObject* rowObject) const {
    if (!fBinding) return nullptr;
    // The row number passed is irrelevant, as a binding that is not per row ignores it. In the
    // per-row case the value comes from the given object alone, which need not be among the
    // arranged objects.
    if (!fBinding->fPerRow) return _boundValueForRow(0);
    if (!rowObject) return nullptr;
    return fBinding->fRest ? rowObject->valueForKeyPath(fBinding->fRest.get()) : rowObject;
}

void QOTableColumn::boundContentDidChange() {
    if (fTableView) fTableView->boundColumnContentDidChange(this);
}
