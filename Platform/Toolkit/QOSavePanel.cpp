/*
 * Keeps what a host sets on a file panel and works out file-name extensions from it. The setters
 * only store their values; _preferredFileNameExtension combines the typed name with the allowed
 * list and leaves the verdict on the typed extension to _isAllowedFileNameExtension.
 */
#include "Platform/Toolkit/QOSavePanel.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

QO_DEFINE_CLASS(QOSavePanel, QOPanel)
QO_METHOD(_isAllowedFileNameExtension, "_isAllowedFileNameExtension:")
QO_METHOD(_preferredFileNameExtension, "_preferredFileNameExtension")
QO_END_CLASS

QO_DEFINE_CLASS(QOOpenPanel, QOSavePanel)
QO_END_CLASS

QOString* QOSavePanel::nameFieldStringValue() const {
    return _nameFieldStringValue ? _nameFieldStringValue.get() : QOString::stringWithUTF8String("");
}

void QOSavePanel::setNameFieldStringValue(QOString* name) { _nameFieldStringValue = name; }

void QOSavePanel::setAllowedFileNameExtensions(QOArray* extensions) { _allowedExtensions = extensions; }

void QOSavePanel::setDirectoryURL(QOURL* url) { _directoryURL = url; }

bool QOSavePanel::_isAllowedFileNameExtension(QOString* extension) const {
    if (!_allowedExtensions || _allowedExtensions->count() == 0) return true;
    if (!extension || extension->length() == 0) return false;
    for (size_t i = 0; i < _allowedExtensions->count(); ++i) {
        // Elements that are not strings are skipped, so a non-empty list without a string in it
        // allows nothing.
        auto* allowed = dynamic_cast<QOString*>(_allowedExtensions->objectAtIndex(i));
        if (allowed && extension->compare_options(allowed, QOCaseInsensitiveSearch) == 0) return true;
    }
    return false;
}

QOString* QOSavePanel::_preferredFileNameExtension() const {
    QOString* typed = nameFieldStringValue()->pathExtension();
    // With "png" and "jpg" allowed, "a.JPG" gives "JPG" with its case kept, while "a.gif" falls
    // through to "png".
    if (typed && typed->length() && _isAllowedFileNameExtension(typed)) return typed;
    if (_allowedExtensions) {
        for (size_t i = 0; i < _allowedExtensions->count(); ++i)
            if (auto* allowed = dynamic_cast<QOString*>(_allowedExtensions->objectAtIndex(i))) return allowed;
    }
    return typed ? typed : QOString::stringWithUTF8String("");
}
