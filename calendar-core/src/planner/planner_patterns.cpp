#include "planner_patterns.h"

#include <stdexcept>

namespace zarp::calendar::planner {
namespace {

Regex compile_constant(std::string_view pattern) {
  auto compiled = Regex::compile(pattern);
  if (!compiled.ok()) throw std::logic_error("constant planner regex");
  return std::move(compiled).value();
}

PlannerPatterns build() {
  // "h" ends at an ASCII word boundary: no ASCII letter, digit or underscore
  // follows it (the look-ahead keeps \b from taking Unicode letters as word
  // characters).
  return PlannerPatterns{
      compile_constant(R"((?i)([0-9]+(?:\.[0-9]+)?)\s*(?:个)?\s*(?:小时|h(?![A-Za-z0-9_])))"),
      compile_constant(R"(最多\s*([0-9]+(?:\.[0-9]+)?)\s*(?:个)?\s*小时)"),
      compile_constant("每天|每日"),
      compile_constant("健身|运动|跑步"),
      compile_constant("未排期|任务|排期|放进"),
      compile_constant("任务|未排期"),
      compile_constant(R"([「“"](.+?)[」”"])"),
      compile_constant("帮我|把|这周|本周|下周|剩下的时间|排一下|另外|还要|需要|写|准备|留|每天|每日|一小时|小时|放进|"
                       R"(尽量|上午|下午|最多|[0-9]+(?:\.[0-9]+)?)"),
      compile_constant("[：:，,。的了]"),
      compile_constant(R"(\s+)"),
      compile_constant("[，,；;。]"),
      compile_constant("会|访谈|同步|评审|1:1|分享会"),
      compile_constant("午餐|健身|跑步|读书|运动"),
      compile_constant("邮件|报销|杂事|回顾"),
  };
}

}  // namespace

const PlannerPatterns& planner_patterns() {
  static const PlannerPatterns patterns = build();
  return patterns;
}

}  // namespace zarp::calendar::planner
