// The user-interface layout direction of the host application.
#pragma once

enum QOUserInterfaceLayoutDirection : long {
    QOUserInterfaceLayoutDirectionLeftToRight = 0,
    QOUserInterfaceLayoutDirectionRightToLeft = 1,
};

// The application's layout direction; left to right until the host sets another. Any thread.
QOUserInterfaceLayoutDirection QOApplicationUserInterfaceLayoutDirection();
// Set by the host program (or a test) when its interface runs right to left. Main thread.
void QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirection direction);
