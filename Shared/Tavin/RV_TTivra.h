// The library's touch-strip bars, items and bar view controller: thin bases over the toolkit's
// strip classes that tear themselves down exactly once (TMarkTornDown), so late callbacks find
// them inert. The strip is never shown on this system; the model is kept all the same.
#pragma once

#include "Platform/Toolkit/QOStackView.h"
#include "Platform/Toolkit/QOTouchStrip.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TViewController.h"
#include "Shared/Tavin/TMarkTornDown.h"

#include <functional>

class QOSet;

// Removes every arranged subview of the stack view from its superview, in order.
void RemoveAllArrangedSubviewsFromStackView(QOStackView* stackView);

class RV_TTivra : public QOTouchStrip, public TMarkTornDown {
    QO_CLASS(RV_TTivra, QOTouchStrip)
public:
    // Tears down every item the bar already made (the delegate is not asked for new ones: it is
    // set aside meanwhile, then put back).
    void aboutToTearDown() override;
    // The identifiers of the bar's items: the default and allowed ones of a customisable bar,
    // else the current ones (autoreleased).
    QOSet* allItemIdentifiers();
    bool isTornDown() const override { return tornDown; }
    void setTornDown(bool flag) override { tornDown = flag; }

protected:
    void dealloc() override;

private:
    bool tornDown = false;
};

class RV_TCustomTivraItem : public QOCustomTouchStripItem, public TMarkTornDown {
    QO_CLASS(RV_TCustomTivraItem, QOCustomTouchStripItem)
public:
    void aboutToTearDown() override;
    // The view controller's tear-down when there is one, else the view's when it answers it.
    void aboutToTearDownViewAndController();
    // Each tears the current view and controller down first.
    void setView(QOView* view) override;
    void setViewController(QOViewController* controller) override;
    bool isTornDown() const override { return tornDown; }
    void setTornDown(bool flag) override { tornDown = flag; }

protected:
    void dealloc() override;

private:
    bool tornDown = false;
};

class RV_TPopoverTivraItem : public QOPopoverTouchStripItem, public TMarkTornDown {
    QO_CLASS(RV_TPopoverTivraItem, QOPopoverTouchStripItem)
public:
    // The delegate of the pop-over bar and of the press-and-hold bar.
    void setSubDelegates(QOObject* delegate);
    void aboutToTearDown() override;
    bool isTornDown() const override { return tornDown; }
    void setTornDown(bool flag) override { tornDown = flag; }

protected:
    void dealloc() override;

private:
    bool tornDown = false;
};

class RV_TGroupTivraItem : public QOGroupTouchStripItem, public TMarkTornDown {
    QO_CLASS(RV_TGroupTivraItem, QOGroupTouchStripItem)
public:
    void setSubDelegates(QOObject* delegate);
    void aboutToTearDown() override;
    bool isTornDown() const override { return tornDown; }
    void setTornDown(bool flag) override { tornDown = flag; }

protected:
    void dealloc() override;

private:
    bool tornDown = false;
};

// A bar's view controller: its view is a horizontal, layer-backed stack view unless a subclass
// makes another (makeTivraView).
class RV_TTivraViewController : public RV_TViewController, public TMarkTornDown {
    QO_CLASS(RV_TTivraViewController, RV_TViewController)
public:
    void initCommon() override;
    virtual QOView* makeTivraView();
    // Made on first use.
    QOStackView* stackView();

    void viewWillAppear() override;
    void viewWillDisappear() override;
    void viewDidDisappear() override;
    const std::function<void()>& viewWillAppearCallback() const { return _viewWillAppearCallback; }
    void setViewWillAppearCallback(const std::function<void()>& callback) {
        _viewWillAppearCallback = callback;
    }
    const std::function<void()>& viewWillDisappearCallback() const { return _viewWillDisappearCallback; }
    void setViewWillDisappearCallback(const std::function<void()>& callback) {
        _viewWillDisappearCallback = callback;
    }
    const std::function<void()>& viewDidDisappearCallback() const { return _viewDidDisappearCallback; }
    void setViewDidDisappearCallback(const std::function<void()>& callback) {
        _viewDidDisappearCallback = callback;
    }

    void aboutToTearDown() override;
    bool isTornDown() const override { return tornDown; }
    void setTornDown(bool flag) override { tornDown = flag; }

private:
    TQORef<QOStackView> _stackView;
    std::function<void()> _viewWillAppearCallback;
    std::function<void()> _viewWillDisappearCallback;
    std::function<void()> _viewDidDisappearCallback;
    bool tornDown = false;
};
