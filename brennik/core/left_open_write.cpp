/*
 * Reads what an earlier run left on this programmer and acts on it. Every kind but Owed only logs
 * why nothing is sent. Owed logs how far the write got, has the transport send the rest, then logs
 * how many blocks went and whether the programmer answered.
 */
#include "brennik/core/left_open_write.h"

#include <string>

#include "brennik/core/command_block.h"
#include "brennik/core/localized.h"

namespace brennik {

void FinishLeftOpenWrite(Transport& transport, OperationLog& log) {
  // No record object means nothing can be owed, so no data goes out and nothing is logged.
  OpenWriteRecord* record = transport.openWriteRecord();
  if (record == nullptr) return;
  const LeftOpen left = record->takeLeftOpen();
  switch (left.kind) {
    case LeftOpen::Kind::None:
      return;
    case LeftOpen::Kind::WriterAlive:
      log.append(fill(localized("  В этот программатор пишет другой процесс (PID %1); его запись не трогается."), {left.detail}));
      return;
    case LeftOpen::Kind::Replugged:
      log.append(localized("  Запись, прерванная прошлым запуском, не дописывается: программатор с тех пор "
                           "переподключён и данных не ждёт."));
      return;
    case LeftOpen::Kind::Damaged:
      log.append(fill(localized("  Запись о прерванной записи повреждена (%1) и не учитывается; данные не посылаются."),
                      {left.detail}));
      return;
    case LeftOpen::Kind::Owed:
      break;
  }
  // Widened to 64 bits before multiplying, so a large block count cannot wrap the byte figure.
  const auto bytes = [](std::uint32_t blocks) { return std::to_string(std::uint64_t{blocks} * DataBlockSize); };
  log.append(localized("  Прошлый запуск прервал запись; программатор ждёт её оставшиеся блоки."));
  log.append(fill(localized("  Записано %1 байт из %2."), {bytes(left.write.taken), bytes(left.write.total)}));
  const Transport::Finished finished = transport.finishLeftOpen(left.write);
  log.append(fill(localized("  Дописано блоков FFh: %1 (%2 байт)."),
                  {std::to_string(finished.blocksSent), bytes(finished.blocksSent)}));
  // Without an answer the programmer's state is unknown, so the user is told to replug it.
  if (!finished.answered) {
    log.append(localized("  Программатор не ответил после дописанной записи: отключите его и подключите снова."));
  }
}

}  // namespace brennik
