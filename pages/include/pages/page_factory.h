// The wizard's page table: the pages that exist, in the order they are made.
#pragma once

#include <memory>
#include <vector>

class CBasePage;
class CLQMainWindow;

std::vector<std::unique_ptr<CBasePage>> CreateWizardPages(CLQMainWindow& frame);
