// Text containers: the area a layout manager fills with lines. Its space has its origin at the
// top left, y down. Lines stop at the container's height, or after its maximum number of lines;
// each line fragment is the container's width, with the line fragment padding kept free at both
// ends. A container may follow its text view's width or height (less the view's insets). Main
// thread only.
#pragma once

#include "Platform/Graphics/QOText.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"

class QOLayoutManager;
class QOTextView;

// A container that has no limit in a direction.
inline constexpr double kQOTextContainerUnlimited = 1.0e7;

class QOTextContainer : public QOObject {
    QO_CLASS(QOTextContainer, QOObject)
public:
    QOTextContainer* init();
    QOTextContainer* initWithSize(QOSize size);
    QOTextContainer* initWithContainerSize(QOSize size) { return initWithSize(size); }

    QOSize size() const { return fSize; }
    void setSize(QOSize size);
    QOSize containerSize() const { return fSize; }
    void setContainerSize(QOSize size) { setSize(size); }
    // Free space at both ends of every line fragment (5 by default).
    double lineFragmentPadding() const { return fLineFragmentPadding; }
    void setLineFragmentPadding(double padding);
    bool widthTracksTextView() const { return fWidthTracksTextView; }
    void setWidthTracksTextView(bool flag);
    bool heightTracksTextView() const { return fHeightTracksTextView; }
    void setHeightTracksTextView(bool flag);
    // 0: no limit.
    size_t maximumNumberOfLines() const { return fMaximumNumberOfLines; }
    void setMaximumNumberOfLines(size_t lines);
    // How the last line that fits ends when text is left over: with a truncating mode it ends in
    // an ellipsis; the paragraphs' own modes apply otherwise.
    QOLineBreakMode lineBreakMode() const { return fLineBreakMode; }
    void setLineBreakMode(QOLineBreakMode mode);

    // The layout manager filling this container (a back-pointer: the manager holds it).
    QOLayoutManager* layoutManager() const { return fLayoutManager; }
    void setLayoutManager(QOLayoutManager* manager) { fLayoutManager = manager; }
    // Moves this container, and the text storage of its manager, to another layout manager.
    void replaceLayoutManager(QOLayoutManager* manager);
    // The text view showing the container (a back-pointer: the view holds its text system).
    QOTextView* textView() const { return fTextView; }
    void setTextView(QOTextView* view);

protected:
    ~QOTextContainer() override;

private:
    void changed();

    QOSize fSize{kQOTextContainerUnlimited, kQOTextContainerUnlimited};
    double fLineFragmentPadding = 5;
    bool fWidthTracksTextView = false;
    bool fHeightTracksTextView = false;
    size_t fMaximumNumberOfLines = 0;
    QOLineBreakMode fLineBreakMode = kQOLineBreakByWordWrapping;
    QOLayoutManager* fLayoutManager = nullptr;
    QOTextView* fTextView = nullptr;
};
