// StIconFetcherHelper: a scope in which icons are not made synchronously on the main thread
// (TRENode::AllowIconFetchingOnMainThread(false)); the setting it found is restored when the scope
// ends. Off the main thread the setting is not touched. Scopes nest.
#pragma once

class StIconFetcherHelper {
public:
    StIconFetcherHelper() : StIconFetcherHelper(false) {}
    ~StIconFetcherHelper();
    StIconFetcherHelper(const StIconFetcherHelper&) = delete;
    StIconFetcherHelper& operator=(const StIconFetcherHelper&) = delete;

protected:
    // Sets the permission to `allow` for the scope (the icon fetcher's guard allows it).
    explicit StIconFetcherHelper(bool allow);

private:
    bool fPrevious = true;
};
