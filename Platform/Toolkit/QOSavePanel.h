// Save and open panels: the values a file chooser's host sets and the browser reads. There is no
// interface here: the host lays out its own panel around the embeddable view.
#pragma once

#include "Platform/Toolkit/QOPanel.h"

class QOArray;
class QOString;
class QOURL;

class QOSavePanel : public QOPanel {
    QO_CLASS(QOSavePanel, QOPanel)
public:
    // The name typed for the file being saved ("" at first).
    QOString* nameFieldStringValue() const;
    void setNameFieldStringValue(QOString* name);
    bool isExtensionHidden() const { return _extensionHidden; }
    void setExtensionHidden(bool hidden) { _extensionHidden = hidden; }
    // File-name extensions the saved file may have, without the full stop; null or empty: any.
    QOArray* allowedFileNameExtensions() const { return _allowedExtensions.get(); }
    void setAllowedFileNameExtensions(QOArray* extensions);
    // "_isAllowedFileNameExtension:": true when any extension is allowed or the extension is one
    // of the allowed ones (compared without regard to case).
    bool _isAllowedFileNameExtension(QOString* extension) const;
    // "_preferredFileNameExtension": the typed name's extension when it is allowed, else the
    // first allowed extension; "" when the name has none and any is allowed.
    QOString* _preferredFileNameExtension() const;
    QOURL* directoryURL() const { return _directoryURL.get(); }
    void setDirectoryURL(QOURL* url);

protected:
    ~QOSavePanel() override = default;

private:
    QOStrong<QOString> _nameFieldStringValue;
    QOStrong<QOArray> _allowedExtensions;
    QOStrong<QOURL> _directoryURL;
    bool _extensionHidden = false;
};

class QOOpenPanel : public QOSavePanel {
    QO_CLASS(QOOpenPanel, QOSavePanel)
public:
    bool canChooseFiles() const { return _canChooseFiles; }
    void setCanChooseFiles(bool flag) { _canChooseFiles = flag; }
    bool canChooseDirectories() const { return _canChooseDirectories; }
    void setCanChooseDirectories(bool flag) { _canChooseDirectories = flag; }
    bool allowsMultipleSelection() const { return _allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool flag) { _allowsMultipleSelection = flag; }

protected:
    ~QOOpenPanel() override = default;

private:
    bool _canChooseFiles = true;
    bool _canChooseDirectories = false;
    bool _allowsMultipleSelection = false;
};
