// The open panel's shared-server controller: the banner above a file server of the network (or a
// remote optical disc another computer shares), and the column header of the same. Its view
// (QONavSharedServerView) shows the server's icon, its name, a status line and two buttons: the
// connect-as button (its title follows the connection state: "Connect As…" or "Disconnect", and
// for a remote disc "Ask to Use…") and the share-screen button.
//
// The controller owns the view, its labels and its buttons; a subclass decides which buttons show
// and where they send their actions (connectAsButton, shareScreenButton). The status line is
// written by updateStatus from the connection state (0 not connected, 3 connected as guest, 4
// connected as a user: the user name; another state: "Connected"), or for a remote disc from the
// using/waiting flags. Texts come by key from the "Toolkit" string table and are drawn as plain
// text. Main thread only.
#pragma once

#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOViewController.h"

#include <cstdint>

class QOButton;
class QOImage;
class QOImageView;
class QOTextField;

// The view: icon at the leading edge, the name over the status line beside it, the visible
// buttons at the trailing edge (the connect-as button last). Right to left mirrors the row.
class QONavSharedServerView : public QOView {
    QO_CLASS(QONavSharedServerView, QOView)
public:
    QONavSharedServerView();
    QONavSharedServerView* initWithFrame(QORect frame) override;

    QOImageView* iconView() const;
    QOTextField* nameField() const;
    QOTextField* statusField() const;
    QOButton* connectAsButton() const;
    QOButton* shareScreenButton() const;
    // The column-header form: a smaller icon, no tint.
    bool isHeaderForm() const { return fHeader; }
    void setHeaderForm(bool header);

    // Lays the subviews out again (hidden buttons take no room).
    void tile();
    // 48 points high (the header form 40).
    QOSize intrinsicContentSize() const override;
    void setFrameSize(QOSize size) override;
    void drawRect(QORect dirtyRect) override;
    bool isOpaque() const override { return true; }

protected:
    ~QONavSharedServerView() override;

private:
    QOStrong<QOImageView> fIcon;
    QOStrong<QOTextField> fName;
    QOStrong<QOTextField> fStatus;
    QOStrong<QOButton> fConnectAs;
    QOStrong<QOButton> fShareScreen;
    bool fHeader = false;
};

class QONavSharedServerViewController : public QOViewController {
    QO_CLASS(QONavSharedServerViewController, QOViewController)
public:
    // The banner form (the strip above a browser's contents) and the column header form; both
    // run initWithNibName_bundle with no nib.
    virtual QONavSharedServerViewController* initAsSharedServerBannerView();
    virtual QONavSharedServerViewController* initAsSharedServerView();
    // Builds the view (there is no nib).
    void loadView() override;

    bool isFarplate() const { return fFarplate; }
    void setFarplate(bool farplate);
    int32_t connectionState() const { return fConnectionState; }
    void setConnectionState(int32_t state) { fConnectionState = state; }
    QOString* serverName() const;
    void setServerName(QOString* name);
    QOImage* serverIcon() const;
    void setServerIcon(QOImage* icon);
    QOString* userName() const;
    void setUserName(QOString* name);
    bool isUsingDisc() const { return fUsingDisc; }
    void setUsingDisc(bool using_) { fUsingDisc = using_; }
    bool isWaitingForDisc() const { return fWaitingForDisc; }
    void setWaitingForDisc(bool waiting) { fWaitingForDisc = waiting; }
    // Writes the status line and the connect-as button's title from the state above.
    void updateStatus();
    // The status line shown.
    QOString* statusText() const;

    // Borrowed; they live as long as the view (loaded on first use).
    QOButton* connectAsButton();
    QOButton* shareScreenButton();
    // Lays the view out for the buttons that show and gives it its height.
    void sizeToFit();

protected:
    ~QONavSharedServerViewController() override;
    QONavSharedServerView* serverView();

private:
    QOStrong<QOString> fServerName;
    QOStrong<QOImage> fServerIcon;
    QOStrong<QOString> fUserName;
    int32_t fConnectionState = 0;
    bool fFarplate = false;
    bool fUsingDisc = false;
    bool fWaitingForDisc = false;
    bool fHeaderForm = false;
};
