// Owns the wizard's pages, knows them by id, and shows one at a time.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/messages.h"

class CBasePage;
class CLQMainWindow;

using PageFactory = std::function<std::vector<std::unique_ptr<CBasePage>>(CLQMainWindow&)>;

class PageManager {
public:
    PageManager() = default;
    ~PageManager();
    PageManager(const PageManager&) = delete;
    PageManager& operator=(const PageManager&) = delete;

    // Creates the pages in the factory's order and attaches each to the frame.
    void CreatePages(CLQMainWindow& frame, const PageFactory& factory);
    void AddPage(std::unique_ptr<CBasePage> page);
    void ShowPage(int id);
    void ResetAllPages();
    void HideAllPages();
    void CancelCurrentPage();
    void PostToCurrentPage(std::uint32_t msg, platform::WParam w, platform::LParam l);

    CBasePage* GetPage(int id) const;
    CBasePage* GetCurrentPage() const { return current_; }
    CBasePage* GetStartPage() const { return start_; }

private:
    std::map<int, std::unique_ptr<CBasePage>> pages_;
    CBasePage* start_ = nullptr;
    CBasePage* current_ = nullptr;
};
