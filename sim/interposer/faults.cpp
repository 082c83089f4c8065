// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Fault injection and request counting, shared by every device model: the
// failures a test asked for (CallFaults in the session state) and the
// per-request counts session.json shows by name.
#include "devices.hpp"
#include "sysutil.hpp"

namespace consolesim {

long injected_fault(Dev dev, FaultCall call, uint32_t request) {
  SharedState* st = session();
  if (!st) return 0;
  CallFaults& f = st->call_faults;
  Guard g(f.lock);
  long result = 0;
  for (uint32_t i = 0; i < f.count && i < kMaxCallFaults; ++i) {
    CallFaultEntry& e = f.entries[i];
    if (e.dev != static_cast<uint32_t>(dev) || e.call != call || (call == FaultCall::Ioctl && e.request != request))
      continue;
    const uint32_t n = ++e.seen;
    if (n >= e.from && (e.times == 0 || n < e.from + e.times) && result == 0) result = -e.error;
  }
  if (result != 0) st->counters[static_cast<uint32_t>(dev)].call_faults.fetch_add(1, std::memory_order_relaxed);
  return result;
}

void count_ioctl(DevCounters& c, unsigned long request) {
  c.ioctls.fetch_add(1, std::memory_order_relaxed);
  const uint32_t req = static_cast<uint32_t>(request);
  for (IoctlSlot& s : c.ioctl_by_request) {
    uint32_t cur = s.request.load(std::memory_order_acquire);
    if (cur == 0 && s.request.compare_exchange_strong(cur, req)) cur = req;
    if (cur == req) {
      s.count.fetch_add(1, std::memory_order_relaxed);
      return;
    }
  }
}

long unknown_request(DevCounters& c, unsigned long request, long answer) {
  c.unknown_requests.fetch_add(1, std::memory_order_relaxed);
  const uint32_t req = static_cast<uint32_t>(request);
  for (std::atomic<uint32_t>& slot : c.unknown_request_numbers) {
    uint32_t cur = slot.load(std::memory_order_acquire);
    if (cur == 0 && slot.compare_exchange_strong(cur, req)) break;
    if (cur == req) break;
  }
  return answer;
}

}  // namespace consolesim
