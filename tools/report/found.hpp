// What --check found in one input, kept until its turn to be reported, in the order found:
// in a spool, so that a file with findings on every line costs no more memory than a block.
#pragma once

#include <cstddef>
#include <functional>

#include "check/check.hpp"
#include "io/spool.hpp"

namespace tamsel::cli {

class SpooledFindings final : public FindingSink {
 public:
  void found(std::size_t line, const Finding& finding) override;
  bool empty() const noexcept { return spool_.empty(); }

  // Gives `each` every finding kept, in order, but those of the `silenced` codes.
  void each(Codes silenced, const std::function<void(std::size_t, const Finding&)>& each);

 private:
  Spool spool_;
};

}  // namespace tamsel::cli
