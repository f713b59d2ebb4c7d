/*
 * Supplies table cell views, the tints for their images and the pictures used when a row is
 * dragged. A cell view points to one image view and one text control; a change of background style
 * is stored, passed down to the controls inside, and then used to work out the image's tint again.
 * A tint configuration pairs a kind with an optional colour and turns a background style into the
 * colour to apply. For dragging, the cell view is broken into an icon and a label component, each
 * with contents and a frame in the cell view's own coordinates.
 */
#include "Platform/Toolkit/QOTableCellView.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Toolkit/QOControl.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOImageView.h"
#include "Platform/Toolkit/QOTableSupport.h"
#include "Platform/Toolkit/QOTextField.h"

// ---------------------------------------------------------------------------------------------
// Dragging image components

QO_DEFINE_CLASS(QODraggingImageComponent, QOObject)
QO_END_CLASS

QODraggingImageComponent::QODraggingImageComponent() = default;
QODraggingImageComponent::~QODraggingImageComponent() = default;

// The component is autoreleased, so a caller that keeps it must take a reference.
QODraggingImageComponent* QODraggingImageComponent::draggingImageComponentWithKey(const QOString* key) {
    auto* c = new QODraggingImageComponent;
    c->initWithKey(key);
    c->autorelease();
    return c;
}

QODraggingImageComponent* QODraggingImageComponent::initWithKey(const QOString* key) {
    QOObject::init();
    setKey(key);
    return this;
}

void QODraggingImageComponent::setKey(const QOString* key) {
    fKey = QOTableSupport::CopyString(key);
}

void QODraggingImageComponent::setContents(QOObject* contents) {
    fContents = contents;
}

// ---------------------------------------------------------------------------------------------
// Tint configurations

QO_DEFINE_CLASS(QOTintConfiguration, QOObject)
QO_END_CLASS

QOTintConfiguration::QOTintConfiguration() = default;
QOTintConfiguration::~QOTintConfiguration() = default;

// Returns a reference the caller owns: the factories below either autorelease it or make it
// immortal.
QOTintConfiguration* QOTintConfiguration::Make(Kind kind, QOColor* color) {
    auto* c = new QOTintConfiguration;
    c->init();
    c->fKind = kind;
    c->fColor = color;
    return c;
}

// One shared object, made on first use and immortal, so it can be handed out without counting
// references. The monochrome one works the same way.
QOTintConfiguration* QOTintConfiguration::defaultTintConfiguration() {
    static QOTintConfiguration* const sDefault = [] {
        QOTintConfiguration* c = Make(Default, nullptr);
        c->makeImmortal();
        return c;
    }();
    return sDefault;
}

QOTintConfiguration* QOTintConfiguration::monochromeTintConfiguration() {
    static QOTintConfiguration* const sMonochrome = [] {
        QOTintConfiguration* c = Make(Monochrome, nullptr);
        c->makeImmortal();
        return c;
    }();
    return sMonochrome;
}

QOTintConfiguration* QOTintConfiguration::tintConfigurationWithFixedColor(QOColor* color) {
    // A fixed or preferred configuration therefore always has a colour, and asking for one without
    // a colour gives the default behaviour.
    if (!color) return defaultTintConfiguration();
    return static_cast<QOTintConfiguration*>(Make(Fixed, color)->autorelease());
}

QOTintConfiguration* QOTintConfiguration::tintConfigurationWithPreferredColor(QOColor* color) {
    if (!color) return defaultTintConfiguration();
    return static_cast<QOTintConfiguration*>(Make(Preferred, color)->autorelease());
}

QOColor* QOTintConfiguration::baseTintColor() const {
    return fColor.get();
}

// Picks the colour by kind. A fixed colour stays the same on an emphasized row, while a preferred
// one gives way there to the colour of selected text. Null, for monochrome, means no tint colour.
QOColor* QOTintConfiguration::_tintForBackgroundStyle(QOBackgroundStyle style) const {
    const bool emphasized = style == QOBackgroundStyleEmphasized;
    switch (fKind) {
    case Monochrome:
        return nullptr;
    case Fixed:
        return fColor.get();
    case Preferred:
        return emphasized ? QOColor::alternateSelectedControlTextColor() : fColor.get();
    case Default:
    default:
        return emphasized ? QOColor::alternateSelectedControlTextColor() : QOColor::controlAccentColor();
    }
}

bool QOTintConfiguration::isEqual(const QOObject* other) const {
    if (other == this) return true;
    auto* o = QOAsKind<QOTintConfiguration>(other);
    if (!o || o->fKind != fKind) return false;
    // Two configurations without a colour are equal when their kinds match; one with and one
    // without are not. This check also keeps isEqual from being called on null.
    if (!fColor || !o->fColor) return fColor.get() == o->fColor.get();
    return fColor->isEqual(o->fColor.get());
}

// ---------------------------------------------------------------------------------------------
// Cell views

QO_DEFINE_CLASS(QOTableCellView, QOView)
QO_PROPERTY("objectValue", objectValue, setObjectValue)
QO_PROPERTY("backgroundStyle", backgroundStyle, setBackgroundStyle)
QO_PROPERTY("rowSizeStyle", rowSizeStyle, setRowSizeStyle)
QO_END_CLASS

QOTableCellView::QOTableCellView() = default;
QOTableCellView::~QOTableCellView() = default;

QOTableCellView* QOTableCellView::initWithFrame(QORect frame) {
    QOView::initWithFrame(frame);
    return this;
}

void QOTableCellView::setObjectValue(QOObject* value) {
    // Compares by identity, so an equal but different object is still stored and announced to
    // observers.
    if (value == fObjectValue.get()) return;
    QOChangeValueForKey(this, QOSTR("objectValue"), [&] { fObjectValue = value; });
}

QOTextField* QOTableCellView::textField() const {
    // The lock holds the view only until this function returns. The result is borrowed and relies
    // on another owner, such as the view's superview, to stay valid.
    QOStrong<QOView> field = fTextField.lock();
    return QOAsKind<QOTextField>(field.get());
}

void QOTableCellView::setTextField(QOTextField* field) {
    fTextField = field;
}

// Reads the same reference as textField but accepts any control, which is what
// draggingImageComponents needs.
QOControl* QOTableCellView::_textFieldControl() const {
    QOStrong<QOView> field = fTextField.lock();
    return QOAsKind<QOControl>(field.get());
}

QOImageView* QOTableCellView::imageView() const {
    QOStrong<QOView> view = fImageView.lock();
    return QOAsKind<QOImageView>(view.get());
}

void QOTableCellView::setImageView(QOImageView* view) {
    fImageView = view;
    // A new image view has not seen the current tint yet, so it is applied at once.
    applyTint();
}

void QOTableCellView::setTintConfiguration(QOTintConfiguration* configuration) {
    fTintConfiguration = configuration;
    applyTint();
}

// Runs after each change to one of its inputs: the image view, the configuration or the background
// style. Without a configuration the image view is not touched, so it can have a tint of its own.
void QOTableCellView::applyTint() {
    if (!fTintConfiguration) return;
    QOImageView* image = imageView();
    if (!image) return;
    image->setContentTintColor(fTintConfiguration->_tintForBackgroundStyle(fBackgroundStyle));
    image->setNeedsDisplay(true);
}

// The background style reaches every control inside the cell view, at any depth.
static void PassBackgroundStyle(QOView* view, QOBackgroundStyle style) {
    for (QOView* sub : view->_subviewsSnapshot()) {
        // Cells that already have the style are skipped, which avoids needless redraws. The walk
        // goes on below every subview, controls included.
        if (auto* control = QOAsKind<QOControl>(sub))
            if (QOCell* cell = control->cell(); cell && cell->backgroundStyle() != style) {
                cell->setBackgroundStyle(style);
                control->setNeedsDisplay(true);
            }
        PassBackgroundStyle(sub, style);
    }
}

void QOTableCellView::setBackgroundStyle(QOBackgroundStyle style) {
    if (style == fBackgroundStyle) return;
    QOChangeValueForKey(this, QOSTR("backgroundStyle"), [&] { fBackgroundStyle = style; });
    // The new style is stored before this point because applyTint reads it from the field.
    PassBackgroundStyle(this, style);
    applyTint();
}

void QOTableCellView::setRowSizeStyle(QOTableViewRowSizeStyle style) {
    if (style == fRowSizeStyle) return;
    QOChangeValueForKey(this, QOSTR("rowSizeStyle"), [&] { fRowSizeStyle = style; });
}

// Lists the icon first and then the label, leaving out parts that are hidden, and the icon also
// when it has no image.
QOArray* QOTableCellView::draggingImageComponents() {
    QOMutableArray* components = QOMutableArray::mutableArray();
    if (QOImageView* icon = imageView(); icon && !icon->isHidden() && icon->image()) {
        QODraggingImageComponent* c =
            QODraggingImageComponent::draggingImageComponentWithKey(QODraggingImageComponentIconKey);
        c->setContents(icon->image());
        c->setFrame(convertRect_fromView(icon->bounds(), icon));
        components->addObject(c);
    }
    if (QOControl* field = _textFieldControl(); field && !field->isHidden()) {
        QODraggingImageComponent* c =
            QODraggingImageComponent::draggingImageComponentWithKey(QODraggingImageComponentLabelKey);
        // The bounds are converted from the field's coordinates, so the frame is right even when
        // the field is nested deeper in the cell view.
        QORect frame = convertRect_fromView(field->bounds(), field);
        QOBitmapImageRep* rep = field->bitmapImageRepForCachingDisplayInRect(field->bounds());
        if (rep) {
            // The label is a picture of the control as it draws itself now, with its current text
            // and style. Without a bitmap the component is still added, with its frame but no
            // contents.
            field->cacheDisplayInRect_toBitmapImageRep(field->bounds(), rep);
            auto* image = static_cast<QOImage*>((new QOImage)->initWithSize(frame.size)->autorelease());
            image->addRepresentation(rep);
            c->setContents(image);
        }
        c->setFrame(frame);
        components->addObject(c);
    }
    return components;
}
