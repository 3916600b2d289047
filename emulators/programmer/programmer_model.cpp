/*
 * Models the programmer firmware behind the four pipes. Hosts call acceptOut for the out pipes,
 * takeIn for the in pipes and readyAt to learn when to retry; each call runs under mutex_ on the
 * Impl state, with clock times turned into microseconds. A full command block queues an answer and
 * moves the phase from Idle to a read (SendingData), a write (ReceivingData) or an erase. The last
 * block, or the erase, queues a status answer, and reading that answer returns to Idle. A transfer
 * that cannot move yet returns a default PipeResult and stays active, keeping its number for the
 * fault plan; protocol misuse is written to violations once per transfer.
 */
#include "emulators/programmer/programmer_model.h"

#include <algorithm>
#include <deque>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

namespace programmer_emu {
namespace {

using Micros = std::int64_t;
using Status = PipeResult::Status;

// The status byte for a refused command or a failed operation, placed in byte 0 of the answer.
constexpr std::uint8_t Refused = 0x01;

// Accepts powers of two from 8192 up to WindowSize: 16384 passes and 24576 does not.
bool validSize(std::uint32_t size) {
  for (std::uint32_t s = 8192; s <= WindowSize; s *= 2) {
    if (s == size) return true;
  }
  return false;
}

int pipeIndex(Pipe pipe) { return static_cast<int>(pipe); }

// One answer waiting on the answer pipe; readyAt is in microseconds.
struct QueuedAnswer {
  CommandRecord bytes{};
  Micros readyAt = 0;
  // Reading a status answer is what returns the model to Idle.
  bool isStatus = false;
  bool leftOver = false;  // from before this session (LeftWaiting): blocks no command
};

// There is one per pipe. While active, repeated calls continue the same transfer with the same
// number, start time and fault, until finish, cancel or clearHalt ends it.
struct TransferTrack {
  bool active = false;
  std::uint32_t number = 0;
  Micros started = 0;
  std::optional<Fault> fault;  // Stall, StopShort, Break or Halt aimed at this transfer
  bool violated = false;       // already written down as a violation
};

}  // namespace

struct ProgrammerModel::Impl {
  enum class Phase { Idle, SendingData, ReceivingData, AwaitingStatus };

  // These are placeholders until the constructor's insertChip replaces them.
  std::uint32_t chipSize = 65536;
  std::vector<std::uint8_t> chip = std::vector<std::uint8_t>(65536, 0xFF);
  CommandRecord identifyAnswer{};
  FaultPlan plan;
  Pacing pacing;
  std::vector<CommandRecord> log;
  IdleDataOut idleDataOut = IdleDataOut::Takes;
  // Counts the blocks taken on data out while no write was under way.
  std::uint32_t idleBlocks = 0;
  std::vector<std::string> violations;
  bool ended = false;  // endOfSession() has looked at what is left
  // Answers are read in order; left-over ones are pushed at the front.
  std::deque<QueuedAnswer> answers;
  std::array<TransferTrack, 4> tracks{};
  std::array<bool, 4> halted{};       // by pipe: transfers stall until the host clears it
  std::uint32_t leftOverBlocks = 0;   // data blocks waiting on pipe 2 from before the session
  // Bytes of a write's next block taken so far. The firmware takes whatever
  // comes out of the host while it expects data, from either out pipe, as
  // the chip's next bytes: a command block sent then is programmed as data.
  std::vector<std::uint8_t> partialBlock;

  Phase phase = Phase::Idle;
  std::uint32_t startAddress = 0;
  std::uint32_t blocksTotal = 0;
  std::uint32_t blocksDone = 0;
  Micros streamStart = 0;  // burst read: block k is ready at streamStart + (k+1)·blockTime
  Micros busyUntil = 0;    // write: when the device has programmed all it took

  // These per-session counters are incremented before the fault lookup, so the first command is
  // number 1, as the plan counts.
  std::uint32_t commands = 0;
  std::uint32_t statusAnswers = 0;
  std::uint32_t transfers = 0;
  std::uint32_t dataInBlocks = 0;
  std::uint32_t erases = 0;
  // Total busy time from erases and blocks, in microseconds; deviceTime() reports it in
  // milliseconds.
  Micros deviceTime = 0;

  // Once per transfer: a transfer offered again and again is one violation.
  void violate(TransferTrack& t, const std::string& what) {
    if (t.violated) return;
    t.violated = true;
    violations.push_back(what + " (transfer " + std::to_string(t.number) + ")");
  }

  bool freshAnswerWaiting() const {
    // Answers left over from before the session do not block a new command.
    return std::any_of(answers.begin(), answers.end(), [](const QueuedAnswer& a) { return !a.leftOver; });
  }

  // What a killed run or an earlier stall left in the programmer.
  void applyStartFaults() {
    // Earlier leftovers and halts are cleared first, so a second setFaults replaces the start
    // state instead of adding to it.
    std::erase_if(answers, [](const QueuedAnswer& a) { return a.leftOver; });
    halted.fill(false);
    leftOverBlocks = 0;
    for (const Fault& f : plan.faults) {
      if (f.kind == FaultKind::HaltedAtStart) {
        // Bit k of `when` halts the pipe with index k, so a `when` of 5 halts pipes 0 and 2.
        for (std::size_t k = 0; k < halted.size(); ++k) halted[k] = halted[k] || (f.when >> k & 1U) != 0;
      } else if (f.kind == FaultKind::LeftWaiting) {
        // The status answer of an operation nobody waited for: accepted, no ID bytes.
        for (std::uint32_t i = 0; i < f.when; ++i) answers.push_front(QueuedAnswer{{}, 0, false, true});
        // Several LeftWaiting faults add their blocks together.
        leftOverBlocks += f.amount;
      }
    }
  }

  // The pipe halts on a transfer; the firmware drops the operation under way.
  PipeResult halt(TransferTrack& t, Pipe pipe) {
    halted[static_cast<std::size_t>(pipeIndex(pipe))] = true;
    // Dropping every queued answer and the partial block returns the model to Idle, so no status
    // for the abandoned operation will ever arrive.
    answers.clear();
    leftOverBlocks = 0;
    partialBlock.clear();
    phase = Phase::Idle;
    return finish(t, PipeResult{Status::Stalled, 0});
  }

  std::optional<Fault> find(FaultKind kind, std::uint32_t when) const {
    for (const Fault& f : plan.faults) {
      // Returns the first fault of that kind and number; a second one with the same number is
      // never used.
      if (f.kind == kind && f.when == when) return f;
    }
    return std::nullopt;
  }

  Micros blockTime() const {
    // A zero rate means no pacing. Otherwise a block takes BlockSize·1000000 / rate microseconds,
    // so at 1000 bytes per second a block takes BlockSize milliseconds.
    if (pacing.bytesPerSecond == 0) return 0;
    return static_cast<Micros>(BlockSize) * 1'000'000 / pacing.bytesPerSecond;
  }

  // The chip lies at the top of the window; below it the window reads FFh.
  std::uint32_t chipStart() const { return WindowSize - chipSize; }

  void setIdentify(const ChipSpec& spec) {
    // Every byte other than the two ID bytes, and the two 7Fh bytes of Bytes3And4, is left zero.
    identifyAnswer.fill(0);
    switch (spec.place) {
      case IdPlace::Bytes5And6: identifyAnswer[5] = spec.firstId; identifyAnswer[6] = spec.secondId; break;
      case IdPlace::Bytes1And2: identifyAnswer[1] = spec.firstId; identifyAnswer[2] = spec.secondId; break;
      case IdPlace::Bytes3And4:
        identifyAnswer[1] = 0x7F; identifyAnswer[2] = 0x7F;
        identifyAnswer[3] = spec.firstId; identifyAnswer[4] = spec.secondId;
        break;
      case IdPlace::Bytes9And10: identifyAnswer[9] = spec.firstId; identifyAnswer[10] = spec.secondId; break;
    }
  }

  void queueAnswer(std::uint8_t status, Micros readyAt) {
    QueuedAnswer a;
    a.bytes[0] = status;
    a.readyAt = readyAt;
    answers.push_back(a);
  }

  // Counting status answers here lets FailStatus aim at the nth one. Setting AwaitingStatus makes
  // further commands wait until this answer is read.
  void queueStatus(Micros readyAt) {
    ++statusAnswers;
    const bool fail = find(FaultKind::FailStatus, statusAnswers).has_value();
    QueuedAnswer a;
    a.bytes[0] = fail ? Refused : 0;
    a.readyAt = readyAt;
    a.isStatus = true;
    answers.push_back(a);
    phase = Phase::AwaitingStatus;
  }

  void erase(Micros now) {
    ++erases;
    // Only the chip is erased; the window below it already reads FFh.
    std::fill(chip.begin(), chip.end(), std::uint8_t{0xFF});
    if (auto stuck = find(FaultKind::StuckBytes, erases)) {
      // The generator is seeded from the plan and the erase number, so a plan picks the same bytes
      // each run. A byte may be picked twice, leaving fewer than `amount` distinct stuck bytes.
      std::mt19937 rng(plan.seed * 7919U + erases);
      std::uniform_int_distribution<std::uint32_t> pick(0, chipSize - 1);
      for (std::uint32_t i = 0; i < stuck->amount; ++i) chip[pick(rng)] = 0x00;
    }
    // The erase time is in milliseconds, and the status becomes ready once it has passed.
    const Micros eraseTime = static_cast<Micros>(pacing.eraseTime.count()) * 1000;
    deviceTime += eraseTime;
    queueStatus(now + eraseTime);
  }

  void command(const CommandRecord& block, Micros now) {
    // Every full command is logged and counted, including refused ones.
    log.push_back(block);
    ++commands;
    const bool refuse = find(FaultKind::RefuseCommand, commands).has_value();
    const std::uint8_t code = block[0];
    // The identify command answers at once and leaves the phase at Idle; a refusal only changes
    // its status byte.
    if (code == 0x80) {
      CommandRecord answer = identifyAnswer;
      if (refuse) answer[0] = Refused;
      answers.push_back(QueuedAnswer{answer, now, false});
      return;
    }
    const bool known = code == 0x83 || code == 0xA0 || code == 0xD0 || code == 0xB0 || code == 0xC0;
    // A refused or unknown command gets a 01h answer and starts nothing.
    if (refuse || !known) {
      queueAnswer(Refused, now);
      return;
    }
    queueAnswer(0, now);
    // The address has 19 bits: byte 1 is the low byte, byte 2 the middle, and the low three bits
    // of byte 3 the top. Bytes 00h, 80h and 01h give 18000h.
    startAddress = static_cast<std::uint32_t>(block[1]) | static_cast<std::uint32_t>(block[2]) << 8 |
                   static_cast<std::uint32_t>(block[3] & 0x07) << 16;
    // Counts every block from the start address to the top of the window, rounded up, so a span of
    // 2.5 blocks gives 3.
    blocksTotal = static_cast<std::uint32_t>((WindowSize - startAddress + BlockSize - 1) / BlockSize);
    blocksDone = 0;
    switch (code) {
      case 0x83:
        phase = Phase::SendingData;
        streamStart = now;
        break;
      case 0xB0:
      case 0xC0:
        phase = Phase::ReceivingData;
        busyUntil = now;
        partialBlock.clear();
        break;
      // The remaining known codes, A0h and D0h, erase; the erase queues its status, due after the
      // erase time, behind the accepted answer.
      default:
        erase(now);
        break;
    }
  }

  void readBlock(std::span<std::uint8_t> out) {
    // Block k of the operation starts k blocks past the start address.
    const std::uint32_t base = startAddress + blocksDone * static_cast<std::uint32_t>(BlockSize);
    const std::uint32_t end = base + static_cast<std::uint32_t>(out.size());
    // A block that lies wholly on the chip is copied at once; otherwise it is filled byte by byte,
    // with FFh outside the chip.
    if (base >= chipStart() && end <= WindowSize) {
      std::copy_n(chip.begin() + (base - chipStart()), out.size(), out.begin());  // the whole block on the chip
    } else {
      for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint32_t address = base + static_cast<std::uint32_t>(i);
        out[i] = address >= chipStart() && address < WindowSize ? chip[address - chipStart()] : std::uint8_t{0xFF};
      }
    }
    ++dataInBlocks;
    // Bits are flipped in the copy after reading, so the chip itself stays intact. The seed comes
    // from the plan and the block number, and a bit picked twice flips back.
    if (auto flip = find(FaultKind::FlipBits, dataInBlocks)) {
      std::mt19937 rng(plan.seed * 104729U + dataInBlocks);
      std::uniform_int_distribution<std::size_t> pick(0, out.size() * 8 - 1);
      for (std::uint32_t i = 0; i < flip->amount; ++i) {
        const std::size_t bit = pick(rng);
        out[bit / 8] = static_cast<std::uint8_t>(out[bit / 8] ^ (1U << (bit % 8)));
      }
    }
  }

  // Programming can only clear bits, as in a real EPROM.
  void programBlock(std::span<const std::uint8_t> in) {
    const std::uint32_t base = startAddress + blocksDone * static_cast<std::uint32_t>(BlockSize);
    if (base >= chipStart() && base + in.size() <= WindowSize) {
      std::uint8_t* cell = chip.data() + (base - chipStart());
      // AND can only clear bits: programming 0Fh over F0h leaves 00h.
      for (std::size_t i = 0; i < in.size(); ++i) cell[i] &= in[i];  // the whole block on the chip
      return;
    }
    for (std::size_t i = 0; i < in.size(); ++i) {
      const std::uint32_t address = base + static_cast<std::uint32_t>(i);
      if (address >= chipStart() && address < WindowSize) chip[address - chipStart()] &= in[i];
    }
  }

  // One whole block programmed: the device is busy with it for a block time.
  void blockProgrammed(Micros now) {
    const Micros time = blockTime();
    // Blocks are programmed one after another. With a 2000 µs block time and busyUntil at 5000, a
    // now of 3000 gives 7000 and a now of 9000 gives 11000.
    busyUntil = std::max(busyUntil, now) + time;
    deviceTime += time;
    // After the last block, the status becomes ready when programming ends.
    if (++blocksDone == blocksTotal) queueStatus(busyUntil);
  }

  // Bytes from the host during a write's data phase; bytes beyond the last
  // block are dropped.
  void takeData(std::span<const std::uint8_t> in, Micros now) {
    std::size_t used = 0;
    // The loop stops once the last block sets AwaitingStatus, so any remaining bytes are dropped.
    // Whole blocks skip the buffer when none is partly filled, so 1.5 blocks program one block and
    // keep half a block.
    while (used < in.size() && phase == Phase::ReceivingData) {
      if (partialBlock.empty() && in.size() - used >= BlockSize) {
        programBlock(in.subspan(used, BlockSize));
        used += BlockSize;
        blockProgrammed(now);
        continue;
      }
      const std::size_t n = std::min(BlockSize - partialBlock.size(), in.size() - used);
      partialBlock.insert(partialBlock.end(), in.begin() + static_cast<std::ptrdiff_t>(used),
                          in.begin() + static_cast<std::ptrdiff_t>(used + n));
      used += n;
      if (partialBlock.size() == BlockSize) {
        programBlock(partialBlock);
        partialBlock.clear();
        blockProgrammed(now);
      }
    }
  }

  TransferTrack& track(Pipe pipe, Micros now) {
    TransferTrack& t = tracks[static_cast<std::size_t>(pipeIndex(pipe))];
    // A new transfer takes the next number across all pipes. Its fault is looked up in the order
    // Stall, StopShort, Break, Halt, and the first match is used.
    if (!t.active) {
      t.active = true;
      t.number = ++transfers;
      t.started = now;
      t.fault.reset();
      t.violated = false;
      for (FaultKind kind : {FaultKind::Stall, FaultKind::StopShort, FaultKind::Break, FaultKind::Halt}) {
        if (auto f = find(kind, t.number)) {
          t.fault = f;
          break;
        }
      }
    }
    return t;
  }

  // A transfer on a halted pipe, or the one a Halt fault aims at, stalls at once.
  std::optional<PipeResult> stall(TransferTrack& t, Pipe pipe) {
    // A pipe that is already halted stalls without touching the state; only a Halt fault clears
    // the answers and the phase.
    if (halted[static_cast<std::size_t>(pipeIndex(pipe))]) return finish(t, PipeResult{Status::Stalled, 0});
    if (t.fault && t.fault->kind == FaultKind::Halt) return halt(t, pipe);
    return std::nullopt;
  }

  static bool stalled(const TransferTrack& t, Micros now) {
    if (!t.fault || t.fault->kind != FaultKind::Stall) return false;
    // An amount of 0 stalls for ever; otherwise the stall lasts until `amount` ms after the
    // transfer started.
    return t.fault->amount == 0 || now < t.started + static_cast<Micros>(t.fault->amount) * 1000;
  }

  // A StopShort or Break fault cuts the transfer; nullopt when none applies.
  static std::optional<PipeResult> cut(TransferTrack& t, std::size_t requested) {
    // The count is capped at the size asked for; StopShort completes, while Break fails.
    if (!t.fault || (t.fault->kind != FaultKind::StopShort && t.fault->kind != FaultKind::Break)) return std::nullopt;
    PipeResult r;
    r.status = t.fault->kind == FaultKind::Break ? Status::Failed : Status::Completed;
    r.count = std::min<std::size_t>(t.fault->amount, requested);
    return r;
  }

  PipeResult finish(TransferTrack& t, PipeResult r) {
    // Ending the track makes the next call on this pipe a new transfer with a new number.
    t.active = false;
    return r;
  }

  // Returns the earliest microsecond at which the pipe could move, or nullopt when nothing is
  // expected.
  std::optional<Micros> nextReady(Pipe pipe, Micros now) const {
    // A halted pipe is ready at once, since its transfer fails immediately.
    if (halted[static_cast<std::size_t>(pipeIndex(pipe))]) return now;
    const TransferTrack& t = tracks[static_cast<std::size_t>(pipeIndex(pipe))];
    std::optional<Micros> stallEnd;
    if (t.active && t.fault && t.fault->kind == FaultKind::Stall) {
      if (t.fault->amount == 0) return std::nullopt;
      stallEnd = t.started + static_cast<Micros>(t.fault->amount) * 1000;
    }
    std::optional<Micros> ready;
    switch (pipe) {
      case Pipe::Answer:
        // A left-over answer waits behind the left-over data blocks, matching takeIn.
        if (!answers.empty() && !(answers.front().leftOver && leftOverBlocks > 0)) ready = answers.front().readyAt;
        break;
      case Pipe::Command:
        // During a write the command pipe carries data, so it follows the same one-block-ahead
        // rule as data out.
        if (phase == Phase::Idle && !freshAnswerWaiting()) ready = now;
        if (phase == Phase::ReceivingData) ready = busyUntil - blockTime();
        break;
      case Pipe::DataIn:
        if (leftOverBlocks > 0)
          ready = now;
        else if (phase == Phase::SendingData)
          ready = streamStart + (blocksDone + 1) * blockTime();
        break;
      case Pipe::DataOut:
        if (phase == Phase::ReceivingData) ready = busyUntil - blockTime();
        break;
    }
    // A timed stall can only delay readiness, never bring it forward.
    if (ready && stallEnd) ready = std::max(*ready, *stallEnd);
    return ready;
  }
};

ProgrammerModel::ProgrammerModel(brennik::Clock& clock) : clock_(clock), impl_(std::make_unique<Impl>()) {
  // Sets the chip and the identify answer from ChipSpec's defaults.
  insertChip(ChipSpec{});
}

ProgrammerModel::~ProgrammerModel() = default;

void ProgrammerModel::insertChip(const ChipSpec& spec) {
  // The size is checked before locking. Only the size, the contents and the identify answer
  // change, not the session state.
  if (!validSize(spec.size)) throw std::invalid_argument("chip size must be 8192 to 524288 bytes, a power of two");
  std::lock_guard lock(mutex_);
  impl_->chipSize = spec.size;
  impl_->chip.assign(spec.size, spec.fill);
  impl_->setIdentify(spec);
}

void ProgrammerModel::setIdentifyAnswer(const std::array<std::uint8_t, CommandSize>& answer) {
  std::lock_guard lock(mutex_);
  impl_->identifyAnswer = answer;
}

void ProgrammerModel::loadChip(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  // Comparing against size minus offset keeps offset plus length from wrapping; 65537 bytes at
  // offset 0 into a 65536-byte chip throw.
  if (offset > impl_->chip.size() || bytes.size() > impl_->chip.size() - offset) {
    throw std::out_of_range("bytes do not fit in the chip");
  }
  std::copy(bytes.begin(), bytes.end(), impl_->chip.begin() + offset);
}

std::vector<std::uint8_t> ProgrammerModel::chipContents() const {
  std::lock_guard lock(mutex_);
  return impl_->chip;
}

void ProgrammerModel::setFaults(FaultPlan plan) {
  std::lock_guard lock(mutex_);
  impl_->plan = std::move(plan);
  // Start faults take effect at once.
  impl_->applyStartFaults();
}

FaultPlan ProgrammerModel::faults() const {
  std::lock_guard lock(mutex_);
  return impl_->plan;
}

void ProgrammerModel::setPacing(Pacing pacing) {
  std::lock_guard lock(mutex_);
  impl_->pacing = pacing;
}

std::vector<CommandRecord> ProgrammerModel::commandLog() const {
  std::lock_guard lock(mutex_);
  return impl_->log;
}

void ProgrammerModel::setIdleDataOut(IdleDataOut behaviour) {
  std::lock_guard lock(mutex_);
  impl_->idleDataOut = behaviour;
}

std::uint32_t ProgrammerModel::idleBlocksTaken() const {
  std::lock_guard lock(mutex_);
  return impl_->idleBlocks;
}

std::vector<std::string> ProgrammerModel::violations() const {
  std::lock_guard lock(mutex_);
  return impl_->violations;
}

std::vector<std::string> ProgrammerModel::takeViolations() {
  std::lock_guard lock(mutex_);
  // Returns the violations and empties the list, whereas violations() leaves the list as it is.
  return std::exchange(impl_->violations, {});
}

std::vector<std::string> ProgrammerModel::endOfSession() {
  std::lock_guard lock(mutex_);
  Impl& m = *impl_;
  // What is left is written down once, however often the end is asked for.
  if (m.ended) return m.violations;
  m.ended = true;
  // Left-over answers are counted here too.
  if (!m.answers.empty()) m.violations.push_back(std::to_string(m.answers.size()) + " answer(s) left unread at the end");
  // A read still in progress means its remaining blocks were never taken.
  if (m.leftOverBlocks > 0 || m.phase == Impl::Phase::SendingData)
    m.violations.push_back("data-in blocks left unread at the end");
  if (m.phase == Impl::Phase::ReceivingData)
    m.violations.push_back("a write left expecting " + std::to_string(m.blocksTotal - m.blocksDone) +
                           " data block(s) at the end");
  return m.violations;
}

Millis ProgrammerModel::deviceTime() const {
  std::lock_guard lock(mutex_);
  return Millis{impl_->deviceTime / 1000};
}

PipeResult ProgrammerModel::acceptOut(Pipe pipe, std::span<const std::uint8_t> bytes) {
  if (brennik::isInPipe(pipe)) return PipeResult{Status::Failed, 0};
  // The clock is read before the lock is taken.
  const Micros now = clock_.now().count() * 1000;
  std::lock_guard lock(mutex_);
  Impl& m = *impl_;
  TransferTrack& t = m.track(pipe, now);
  // A halted pipe or a Halt fault ends the transfer as stalled before anything else is looked at.
  if (auto r = m.stall(t, pipe)) return *r;
  // During a timed stall the call returns not-ready and the transfer stays active.
  if (Impl::stalled(t, now)) return PipeResult{};
  const Micros blockTime = m.blockTime();
  if (pipe == Pipe::Command && m.phase == Impl::Phase::ReceivingData) {
    // Not a command to this firmware: the chip's next bytes.
    m.violate(t, "a command block during a write's data phase, programmed as data");
    // The device buffers one block ahead, so the host may send once now reaches busyUntil minus
    // one block time.
    if (now < m.busyUntil - blockTime) return PipeResult{};
    if (auto r = Impl::cut(t, bytes.size())) return m.finish(t, *r);
    m.takeData(bytes, now);
    // All the bytes are taken here, unlike on data out, which takes one block per transfer.
    return m.finish(t, PipeResult{Status::Completed, bytes.size()});
  }
  if (pipe == Pipe::Command) {
    // The command waits, unfinished, until the phase is Idle and no fresh answer is queued.
    if (m.phase != Impl::Phase::Idle || m.freshAnswerWaiting()) {
      m.violate(t, m.phase == Impl::Phase::SendingData ? "a command during a read's data phase"
                                                       : "a command with an answer unread");
      return PipeResult{};
    }
    // A cut command never reaches the firmware.
    if (auto r = Impl::cut(t, bytes.size())) return m.finish(t, *r);
    // A block shorter than CommandSize completes but is neither counted, logged nor acted on.
    if (bytes.size() < CommandSize) return m.finish(t, PipeResult{Status::Completed, bytes.size()});
    CommandRecord block{};
    std::copy_n(bytes.begin(), CommandSize, block.begin());
    m.command(block, now);
    return m.finish(t, PipeResult{Status::Completed, bytes.size()});
  }
  if (m.phase != Impl::Phase::ReceivingData) {
    m.violate(t, "data outside a write");
    // With Refuses the transfer never completes; otherwise up to one block is swallowed and
    // counted.
    if (m.idleDataOut == IdleDataOut::Refuses) return PipeResult{};
    if (auto r = Impl::cut(t, bytes.size())) return m.finish(t, *r);
    // A buffered endpoint takes the block; nothing in the firmware wants it.
    ++m.idleBlocks;
    return m.finish(t, PipeResult{Status::Completed, std::min(bytes.size(), BlockSize)});
  }
  // Data out: the device buffers one block ahead of the one it programs.
  if (now < m.busyUntil - blockTime) return PipeResult{};
  if (auto r = Impl::cut(t, bytes.size())) return m.finish(t, *r);
  // At most one block is taken per transfer.
  const std::size_t count = std::min(bytes.size(), BlockSize);
  m.takeData(bytes.first(count), now);
  return m.finish(t, PipeResult{Status::Completed, count});
}

PipeResult ProgrammerModel::takeIn(Pipe pipe, std::span<std::uint8_t> buffer) {
  if (!brennik::isInPipe(pipe)) return PipeResult{Status::Failed, 0};
  const Micros now = clock_.now().count() * 1000;
  std::lock_guard lock(mutex_);
  Impl& m = *impl_;
  TransferTrack& t = m.track(pipe, now);
  if (auto r = m.stall(t, pipe)) return *r;
  if (Impl::stalled(t, now)) return PipeResult{};
  if (pipe == Pipe::Answer) {
    // The answer pipe is not ready when no answer is queued or the first one is not due yet.
    if (m.answers.empty() || m.answers.front().readyAt > now) return PipeResult{};
    // A read's status follows its data blocks.
    if (m.answers.front().leftOver && m.leftOverBlocks > 0) return PipeResult{};
    const QueuedAnswer answer = m.answers.front();
    m.answers.pop_front();
    if (answer.isStatus) m.phase = Impl::Phase::Idle;
    // Up to CommandSize bytes are moved. A cut transfer still removes the answer from the queue,
    // so the bytes not moved are lost.
    const std::size_t count = std::min(buffer.size(), CommandSize);
    const auto r = Impl::cut(t, count);
    const std::size_t moved = r ? r->count : count;
    std::copy_n(answer.bytes.begin(), moved, buffer.begin());
    return m.finish(t, r ? *r : PipeResult{Status::Completed, moved});
  }
  // Left-over blocks come before any block of the session's read.
  if (m.leftOverBlocks > 0) {
    // Not a block of this session: no pacing, no flipped bits, not counted.
    --m.leftOverBlocks;
    const std::size_t count = std::min(buffer.size(), BlockSize);
    const auto r = Impl::cut(t, count);
    const std::size_t moved = r ? r->count : count;
    std::fill_n(buffer.begin(), moved, std::uint8_t{0x00});
    return m.finish(t, r ? *r : PipeResult{Status::Completed, moved});
  }
  if (m.phase == Impl::Phase::ReceivingData) m.violate(t, "data-in read during a write's data phase");
  // Outside a read nothing is sent, and the call stays not-ready.
  if (m.phase != Impl::Phase::SendingData) return PipeResult{};
  const Micros blockTime = m.blockTime();
  const Micros readyAt = m.streamStart + (m.blocksDone + 1) * blockTime;
  if (now < readyAt) return PipeResult{};
  std::array<std::uint8_t, BlockSize> block{};
  m.readBlock(block);
  // The block is taken and counted even when a cut then moves fewer bytes.
  m.deviceTime += blockTime;
  // The status of the read becomes ready right after its last block.
  if (++m.blocksDone == m.blocksTotal) m.queueStatus(std::max(now, readyAt));
  const std::size_t count = std::min(buffer.size(), BlockSize);
  const auto r = Impl::cut(t, count);
  const std::size_t moved = r ? r->count : count;
  std::copy_n(block.begin(), moved, buffer.begin());
  return m.finish(t, r ? *r : PipeResult{Status::Completed, moved});
}

std::optional<Millis> ProgrammerModel::readyAt(Pipe pipe) const {
  const Micros now = clock_.now().count() * 1000;
  std::lock_guard lock(mutex_);
  auto ready = impl_->nextReady(pipe, now);
  if (!ready) return std::nullopt;
  // The time is rounded up to whole milliseconds and is never earlier than now: 1500 µs gives 2
  // ms, so a waiter does not wake too early.
  return Millis{(std::max(*ready, now) + 999) / 1000};
}

void ProgrammerModel::clearHalt(Pipe pipe) {
  std::lock_guard lock(mutex_);
  const auto k = static_cast<std::size_t>(pipeIndex(pipe));
  // Clearing the track as well makes the next transfer a new one with a new number.
  impl_->halted[k] = false;
  impl_->tracks[k].active = false;
}

void ProgrammerModel::cancel(Pipe pipe) {
  std::lock_guard lock(mutex_);
  // The next call on the pipe starts a new transfer; whatever already moved stays moved.
  impl_->tracks[static_cast<std::size_t>(pipeIndex(pipe))].active = false;
}

}  // namespace programmer_emu
