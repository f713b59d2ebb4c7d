// Accessibility of the text system as plain values: the attribute names text views and fields
// answer (beside the cell names of QOCell.h), and the notifications elements post, recorded for
// tests (no accessibility bus is reached).
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOCell.h"

#include <string>
#include <vector>

inline QOString* const QOAccessibilityRoleDescriptionAttribute = QOSTR("QOAccessibilityRoleDescription");
inline QOString* const QOAccessibilityHelpAttribute = QOSTR("QOAccessibilityHelp");
inline QOString* const QOAccessibilityFocusedAttribute = QOSTR("QOAccessibilityFocused");
inline QOString* const QOAccessibilityParentAttribute = QOSTR("QOAccessibilityParent");
inline QOString* const QOAccessibilityWindowAttribute = QOSTR("QOAccessibilityWindow");
inline QOString* const QOAccessibilityTopLevelUIElementAttribute = QOSTR("QOAccessibilityTopLevelUIElement");
inline QOString* const QOAccessibilityPositionAttribute = QOSTR("QOAccessibilityPosition");
inline QOString* const QOAccessibilitySizeAttribute = QOSTR("QOAccessibilitySize");
inline QOString* const QOAccessibilityChildrenAttribute = QOSTR("QOAccessibilityChildren");
inline QOString* const QOAccessibilitySelectedTextAttribute = QOSTR("QOAccessibilitySelectedText");
inline QOString* const QOAccessibilitySelectedTextRangeAttribute = QOSTR("QOAccessibilitySelectedTextRange");
inline QOString* const QOAccessibilityNumberOfCharactersAttribute =
    QOSTR("QOAccessibilityNumberOfCharacters");
inline QOString* const QOAccessibilityVisibleCharacterRangeAttribute =
    QOSTR("QOAccessibilityVisibleCharacterRange");
inline QOString* const QOAccessibilityInsertionPointLineNumberAttribute =
    QOSTR("QOAccessibilityInsertionPointLineNumber");
inline QOString* const QOAccessibilityIdentifierAttribute = QOSTR("QOAccessibilityIdentifier");

// The role of text fields and text views.
inline QOString* const QOAccessibilityTextFieldRole = QOSTR("textField");

inline QOString* const QOAccessibilityCreatedNotification = QOSTR("QOAccessibilityCreatedNotification");
inline QOString* const QOAccessibilityUIElementDestroyedNotification =
    QOSTR("QOAccessibilityUIElementDestroyedNotification");

// Posts an accessibility notification for an element.
void QOAccessibilityPostNotification(QOObject* element, QOString* notification);

// The notifications posted so far (element identity and name), for tests.
struct QOAccessibilityPosted {
    const QOObject* element; // identity only; never dereferenced
    std::string notification;
};
std::vector<QOAccessibilityPosted> QOAccessibilityPostedNotifications();
void QOAccessibilityClearPostedNotifications();

// The selected rows of a table or outline (an array of its row views).
inline QOString* const QOAccessibilitySelectedRowsAttribute = QOSTR("QOAccessibilitySelectedRows");

// The toolkit's report of a value of the wrong kind written to an attribute by an assistive
// client: logged as an error (category "Toolkit") and recorded for tests; nothing is changed.
void QOAccessibilityReportBadArgument(QOObject* element, QOString* attribute, QOObject* value);
// The attributes reported so far (element identity and attribute name), for tests.
std::vector<QOAccessibilityPosted> QOAccessibilityBadArgumentReports();
void QOAccessibilityClearBadArgumentReports();
