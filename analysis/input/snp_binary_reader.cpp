#include "input/snp_binary_reader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/file_utilities.h"
#include "host/core/alloc.h"
#include "host/core/constants.h"
#include "host/core/field_text.h"
#include "host/core/messages.h"
#include "host/core/option_rules.h"
#include "host/core/snp_packing.h"
#include "host/core/snp_range.h"
#include "host/core/structures.h"
#include "host/core/thread_pool.h"
#include "host/core/units.h"
#include "host/core/unit_reads.h"
#include "input/snp_recoding.h"

namespace parlix::data_readers {

namespace {
// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;
}  // namespace

SnpFileLayout snp_file_layout(int64_t binary_snps, int64_t typed, int64_t first, int64_t last) {
  SnpFileLayout l;
  const int64_t count = last >= first ? last - first + 1 : 0;
  l.column_bytes = snp_column_bytes(typed);
  l.phase_column_bytes = snp_phase_column_bytes(typed);
  l.data_file_bytes = 3 + binary_snps * l.column_bytes;
  l.phase_file_bytes = binary_snps * l.phase_column_bytes;
  l.data_start = (first - 1) * l.column_bytes + 4;
  l.phase_start = (first - 1) * l.phase_column_bytes + 1;
  l.data_bytes = count * l.column_bytes;
  l.phase_bytes = count * l.phase_column_bytes;
  return l;
}

namespace {

enum class Coding { Unphased, Phased, Mixed, IndividualMajor, Refused };

Coding judge_header(const std::array<uint8_t, 3>& h) {
  if (h[0] == 0x6C && h[1] == 0x1B) {
    if (h[2] == 0x01) return Coding::Unphased;
    if (h[2] == 0x00) return Coding::IndividualMajor;
    return Coding::Refused;
  }
  if (h[0] == 0x49 && h[1] == 0x50) {
    if (h[2] == 0x03) return Coding::Phased;
    if (h[2] == 0x05 || h[2] == 0x07) return Coding::Mixed;
  }
  return Coding::Refused;
}

void error_message(std::initializer_list<fmt::Item> lines) { msg::write(msg::Route::Standard, lines); }

// The texts that name one of the two files in its messages.
struct FileTexts {
  std::string_view file_head;     // " *** ERROR *** THE SNP ... FILE "
  std::string_view reading_head;  // " *** ERROR *** READING FROM THE SNP ... FILE "
  std::string name;               // trimmed file name
  int64_t complete_bytes;         // the size of the whole file, for the totals lines
  int64_t header_bytes;           // 3 in the data file, none in the phase file
  int64_t slots_per_byte;         // 4 genotypes or 8 phase bits to a byte
};

// Which persons the file holds, in the words of the control file.
std::vector<std::string> typed_persons_rule() {
  if (cfg.all_typed_at_snps != 0) return {" THE FILE HOLDS EVERY PERSON OF THE PEDIGREE FILE, IN ITS ORDER."};
  const std::string designator(cfg.snps_typed_designator.trim());
  if (cfg.snps_typed_number != 0)
    return {msg::cat(" THE FILE HOLDS THE PERSONS WHOSE FACTOR ", cfg.snps_typed_factor.trim(), " IS ", designator),
            " (SNPS_TYPED_FACTOR AND SNPS_TYPED_DESIGNATOR), IN PEDIGREE-FILE ORDER."};
  return {msg::cat(" SNPS_TYPED_DESIGNATOR = ", designator, " IS GIVEN WITHOUT SNPS_TYPED_FACTOR, SO NO PERSON IS TYPED.")};
}

void write_lines(const std::vector<std::string>& lines, std::string_view format) {
  std::vector<fmt::Item> items;
  for (const std::string& l : lines) items.emplace_back(std::string_view(l));
  msg::write(msg::Route::Standard, std::span<const fmt::Item>(items), format);
}

// A file whose size does not fit the study: the totals it should have, which persons it must hold,
// and how many persons its size holds against the number typed at the SNPs.
void totals_message(std::string_view first_line, std::string_view second_line, const FileTexts& t) {
  // The persons "(I5)", or a blank and all their digits beyond 99999.
  const std::string persons = field_text::integer_or_wider_text(cfg.total_typed_at_snps, 5);
  msg::write(msg::Route::Standard,
             {first_line, second_line, " TOTAL SNPS: ", static_cast<int64_t>(cfg.binary_snps),
              " TOTAL INDIVIDUALS: ", std::string_view(persons), " THUS, TOTAL BYTES: ", t.complete_bytes},
             "(/A,/A,/A,I10,/A,A,/A,I12)");
  std::vector<std::string> lines = typed_persons_rule();
  std::error_code ec;
  const auto size = static_cast<int64_t>(std::filesystem::file_size(t.name, ec));
  if (!ec) {
    const std::string typed = msg::cat("; ", msg::int_text(cfg.total_typed_at_snps), " PERSONS ARE TYPED AT THE SNPS.");
    const int64_t blocks = size - t.header_bytes;
    const int64_t snps = cfg.binary_snps;
    if (snps > 0 && blocks >= 0 && blocks % snps == 0) {
      const int64_t b = blocks / snps;
      const std::string persons = b == 0 ? "0" : msg::cat(msg::int_text(t.slots_per_byte * (b - 1) + 1), " TO ",
                                                           msg::int_text(t.slots_per_byte * b));
      lines.push_back(msg::cat(" ITS ", msg::int_text(size), " BYTES HOLD ", msg::int_text(snps), " SNPS OF ", persons,
                               " PERSONS", typed));
      // A file made for every person of the pedigree file, also those not typed at the SNPs.
      const int64_t people = cfg.people;
      if (people != cfg.total_typed_at_snps && b > 0 && people > t.slots_per_byte * (b - 1) &&
          people <= t.slots_per_byte * b)
        lines.push_back(msg::cat(" IT SEEMS TO HOLD ALL ", msg::int_text(people),
                                 " PERSONS OF THE PEDIGREE FILE; IT MUST HOLD ONLY THE ",
                                 msg::int_text(cfg.total_typed_at_snps), " TYPED AT THE SNPS."));
    } else {
      lines.push_back(msg::cat(" ITS ", msg::int_text(size), " BYTES ARE NOT ",
                               t.header_bytes > 0 ? msg::cat(msg::int_text(t.header_bytes), " HEADER BYTES AND ") : "",
                               msg::int_text(snps), " SNPS OF EQUAL SIZE", typed));
    }
  }
  write_lines(lines, "(A)");
}

// A file whose blocks hold more persons than are typed at the SNPs: `snps` of the `read` SNPs have
// bits past the last typed person that differ from the fill of the others (PaddingTally), up to
// `slot`. `what` is "GENOTYPES" or "PHASE BITS".
void padding_message(const FileTexts& t, std::string_view what, const PaddingTally::Verdict& v, int64_t read) {
  std::vector<std::string> lines = {
      msg::cat(t.file_head, t.name),
      msg::cat(" HOLDS ", what, " OF AT LEAST ", msg::int_text(v.slot), " PERSONS; ",
               msg::int_text(cfg.total_typed_at_snps), " PERSONS ARE TYPED AT THE SNPS:"),
      " THE BITS PAST THE LAST TYPED PERSON ARE NOT THE SAME FILL AT EVERY SNP:",
      msg::cat(" THEY DIFFER FROM THE WRITER'S FILL AT ", msg::int_text(v.blocks), " OF THE ", msg::int_text(read),
               " SNPS READ.")};
  for (std::string& l : typed_persons_rule()) lines.push_back(std::move(l));
  lines.emplace_back(" THE PEDIGREE FILE MAY HAVE BEEN EDITED AFTER THE SNP FILES WERE WRITTEN.");
  write_lines(lines, "(/(A))");
}

// Makes sure that the file is exactly as long as the whole study needs, whatever range of SNPs is
// read. Writes the message of a failure and returns false.
bool check_size(int unit, const FileTexts& t) {
  uint8_t probe = 0;
  if (t.complete_bytes > 0 && io::read_bytes(unit, &probe, 1, t.complete_bytes) < 0) {
    totals_message(msg::cat(t.reading_head, t.name), " FAILED. IT SEEMS TO NOT CONTAIN ALL THE DATA IT SHOULD CONTAIN:", t);
    return false;
  }
  if (io::read_bytes(unit, &probe, 1, t.complete_bytes + 1) == 0) {
    totals_message(msg::cat(t.file_head, t.name), " SEEMS TO CONTAIN TOO MUCH DATA. IT SHOULD CONTAIN:", t);
    return false;
  }
  return true;
}

// The message of a failed read (read_bytes' code rc, not 0).
void report_read_failure(int rc, const FileTexts& t) {
  const std::string reading_head = msg::cat(t.reading_head, t.name);
  if (rc < 0)
    totals_message(reading_head, " FAILED. IT SEEMS TO NOT CONTAIN ALL THE DATA IT SHOULD CONTAIN:", t);
  else
    error_message({reading_head, " FAILED FOR AN UNKNOWN REASON."});
}

// Reads n bytes from position `start`. Writes the message of a failure and returns false.
bool read_block(int unit, uint8_t* dst, int64_t n, int64_t start, const FileTexts& t) {
  if (n <= 0) return true;
  const int rc = io::read_bytes(unit, dst, static_cast<std::size_t>(n), start);
  if (rc == 0) return true;
  report_read_failure(rc, t);
  return false;
}

// SNPs read and recoded together: about 256 KB of columns, so that each block is recoded while
// the read has left it in the core's own cache.
int64_t snps_per_block(int64_t column_bytes) {
  return std::max<int64_t>(1, (int64_t{1} << 18) / std::max<int64_t>(column_bytes, 1));
}

FileTexts data_file_texts(const SnpFileLayout& layout) {
  return {" *** ERROR *** THE SNP DATA FILE ", " *** ERROR *** READING FROM THE SNP DATA FILE ", cfg.snp_data_file.str(),
          layout.data_file_bytes, 3, 4};
}

// SNPs first..last of the data file (unphased) read into `columns` and recoded, a cache-sized part
// at a time, the parts on the run's threads when the recoding draws nothing. Writes the message of
// the first failed part and returns false.
bool read_and_recode(SnpRecoding& recoding, int64_t first, int64_t last, uint8_t* columns, const FileTexts& t) {
  const int64_t column_bytes = recoding.column_bytes();
  const int rc = recoding.read_and_recode(
      first, last, columns, snps_per_block(column_bytes), [&](int64_t from, int64_t to, uint8_t* part) {
        const SnpFileLayout l = snp_file_layout(cfg.binary_snps, cfg.total_typed_at_snps, from, to);
        return l.data_bytes > 0 ? io::read_bytes_at(snp_data_unit, part, static_cast<std::size_t>(l.data_bytes),
                                                    l.data_start)
                                : 0;
      });
  if (rc == 0) return true;
  report_read_failure(rc, t);
  return false;
}

int open_for_reading(int unit, std::string_view name) {
  return io::open(unit, name, io::Status::Old, io::Access::Stream, io::Form::Unformatted, io::Position::Rewind,
                  io::Action::Read);
}

}  // namespace

SnpReplay read_snp_binary_data(rng_draws::WichmannHill& stream, int32_t fill_missing, int32_t delete_flag,
                               int32_t& data_status, int32_t& phase_status) {
  cfg.missing_snp_bit_data = 0;
  cfg.heterozygote_xlinked_males = 0;
  data_status = 0;
  phase_status = 0;

  const std::string data_name = cfg.snp_data_file.str();
  const std::string data_head = msg::cat(" *** ERROR *** THE SNP DATA FILE ", data_name);
  if (cfg.echo > 1) msg::write(msg::Route::OutputOnly, {msg::cat(" SNP DATA FILE IS ", data_name)});

  if (cfg.total_typed_at_snps <= 0) {
    std::vector<std::string> lines = {msg::cat(" *** ERROR *** NO PERSON IS TYPED AT THE SNPS OF THE SNP DATA FILE ", data_name)};
    for (std::string& l : typed_persons_rule()) lines.push_back(std::move(l));
    if (cfg.all_typed_at_snps != 0 || cfg.snps_typed_number != 0) lines.emplace_back(" THE PEDIGREE FILE HAS NO SUCH PERSON.");
    write_lines(lines, "(/(A))");
    data_status = -1;
    return {};
  }
  if (open_for_reading(snp_data_unit, data_name) != 0) {
    error_message({data_head, " COULD NOT BE OPENED. IT MAY NOT EXIST."});
    data_status = -3;
    return {};
  }
  std::array<uint8_t, 3> header{};
  io::rewind(snp_data_unit);
  const int header_rc = io::read_bytes(snp_data_unit, header.data(), header.size());
  if (header_rc != 0) {
    error_message({data_head, header_rc < 0 ? " COULD NOT BE READ FROM. IT MAY BE EMPTY." : " COULD NOT BE READ FROM."});
    data_status = -2;
    return {};
  }
  switch (judge_header(header)) {
    case Coding::Unphased: cfg.all_unphased = 1; break;
    case Coding::Phased: cfg.all_phased = 1; break;
    case Coding::Mixed: break;
    case Coding::IndividualMajor:
      error_message({data_head, " APPEARS TO BE IN INDIVIDUAL-MAJOR ORDER.",
                     " CURRENTLY, ONLY SNP-MAJOR ORDER IS SUPPORTED."});
      data_status = -2;
      return {};
    case Coding::Refused:
      error_message({data_head, " APPEARS, FROM THE HEADER BYTES, NOT TO BE FORMATTED CORRECTLY."});
      data_status = -2;
      return {};
  }

  const bool mixed = cfg.all_phased != 1 && cfg.all_unphased != 1;
  const std::string phase_name = cfg.snp_phase_file.str();
  if (mixed && phase_name.empty()) {
    error_message({data_head, " INDICATES IT HAS A MIXTURE OF PHASED AND UNPHASED GENOTYPES.",
                   " IN THIS CASE A SNP_PHASE_FILE MUST BE PROVIDED THAT IS", " COORDINATED WITH THE SNP DATA FILE."});
    phase_status = -3;
    return {};
  }
  // A named phase file must be there also when the data need none: a name that reaches no file
  // is a fault of the run, not a file to pass over.
  if (!phase_name.empty()) {
    if (open_for_reading(snp_phase_unit, phase_name) != 0) {
      error_message({msg::cat(" *** ERROR *** THE SNP PHASE FILE ", phase_name), file_utilities::unusable_reason(phase_name)});
      phase_status = -3;
      return {};
    }
    if (mixed)
      io::rewind(snp_phase_unit);
    else
      io::close(snp_phase_unit);
  }
  if (cfg.echo > 1) {
    if (cfg.all_phased != 0)
      msg::write(msg::Route::OutputOnly, {"  ALL ITS GENOTYPES ARE PHASED."}, "(A)");
    else if (cfg.all_unphased != 0)
      msg::write(msg::Route::OutputOnly, {"  ALL ITS GENOTYPES ARE UNPHASED."}, "(A)");
    else
      msg::write(msg::Route::OutputOnly,
                 {" ALL PHASE INFORMATION IS FROM THE", msg::cat(" SNP PHASE FILE IS ", phase_name)}, "(A)");
  }

  const SnpRange range = snps_read();
  const int64_t first = range.first;
  const int64_t last = range.last;
  const SnpFileLayout layout = snp_file_layout(cfg.binary_snps, cfg.total_typed_at_snps, first, last);

  // An option that reads the genotypes again in its own streamed pass gets only the counts here:
  // unphased data and a file that stays. A later pass draws any fill-ins again from the seeds the
  // stream holds now.
  const bool streaming = option_rules::holds(option_rules::current().streams_snp_genotypes, cfg) &&
                         cfg.all_unphased == 1 && delete_flag == 0;
  sd.snp_bit.deallocate();
  std::unique_ptr<uint8_t[]> buffer;
  // Unphased data go a round of cache-sized parts at a time, two parts a thread.
  const int64_t block = snps_per_block(layout.column_bytes) * (mixed ? 1 : 2 * threads::thread_count());
  if (streaming) {
    // The buffer is read into before it is read from.
    buffer.reset(new (std::nothrow) uint8_t[static_cast<std::size_t>(block * layout.column_bytes)]);
    if (!buffer) {
      report_out_of_memory("BINARY SNP DATA", true);
      data_status = -11;
      return {};
    }
  } else if (!allocate_for_overwrite_or_report(sd.snp_bit, "BINARY SNP DATA", true, Bounds(1, layout.column_bytes),
                                               Bounds(first, last))) {
    // The read fills every byte of the arrays (the recoding clears the padding after the last
    // slot), so they are not set first.
    data_status = -11;
    return {};
  }
  if (mixed) {
    sd.snp_bit_phase.deallocate();
    if (!allocate_for_overwrite_or_report(sd.snp_bit_phase, "BINARY SNP PHASE", true,
                                          Bounds(1, layout.phase_column_bytes), Bounds(first, last))) {
      phase_status = -11;
      return {};
    }
  }

  const FileTexts data_texts = data_file_texts(layout);
  if (!check_size(snp_data_unit, data_texts)) {
    data_status = -1;
    return {};
  }
  const FileTexts phase_texts{" *** ERROR *** THE SNP PHASE FILE ", " *** ERROR *** READING FROM THE SNP PHASE FILE ",
                              phase_name, layout.phase_file_bytes, 0, 8};
  // A failing phase file leaves the data file, which passed its check, closed (and deleted under
  // the delete flag) as when it had been read whole.
  const auto phase_failed = [&] {
    phase_status = -1;
    io::close(snp_data_unit, delete_flag != 0);
  };
  if (mixed && !check_size(snp_phase_unit, phase_texts)) {
    phase_failed();
    return {};
  }

  SnpReplay replay;
  if (streaming) {
    replay.seeds = stream.seeds();
    replay.fill_missing = fill_missing;
    replay.recoded.resize(static_cast<std::size_t>(range.count()));
    for (const int32_t k : range) replay.recoded[static_cast<std::size_t>(k - first)] = sd.snp_locus(k).excluded == 0;
  }
  // Block by block: the columns of the block read straight into their place (or into the one
  // buffer of a streamed read), then recoded.
  SnpRecoding recoding(stream, fill_missing);
  for (int64_t k = first; k <= last; k += block) {
    const int64_t end = std::min(last, k + block - 1);
    const SnpFileLayout part = snp_file_layout(cfg.binary_snps, cfg.total_typed_at_snps, k, end);
    uint8_t* columns = streaming ? buffer.get() : sd.snp_bit.data() + (k - first) * layout.column_bytes;
    if (!mixed) {
      if (!read_and_recode(recoding, k, end, columns, data_texts)) {
        data_status = -1;
        return {};
      }
      continue;
    }
    if (!read_block(snp_data_unit, columns, part.data_bytes, part.data_start, data_texts)) {
      data_status = -1;
      return {};
    }
    if (mixed && !read_block(snp_phase_unit, sd.snp_bit_phase.data() + (k - first) * layout.phase_column_bytes,
                             part.phase_bytes, part.phase_start, phase_texts)) {
      phase_failed();
      return {};
    }
    recoding.recode(k, end);
  }
  const SnpPadding padding = recoding.padding();
  if (padding.genotypes.blocks > 0) {
    padding_message(data_texts, "GENOTYPES", padding.genotypes, range.count());
    data_status = -1;
    return {};
  }
  if (padding.phases.blocks > 0) {
    padding_message(phase_texts, "PHASE BITS", padding.phases, range.count());
    phase_failed();
    return {};
  }
  recoding.finish();
  if (!recoding.report_relatives()) {
    data_status = -1;
    return {};
  }
  io::close(snp_data_unit, delete_flag != 0);
  if (mixed) io::close(snp_phase_unit, delete_flag != 0);
  replay.streamed = streaming;
  return replay;
}

namespace {

bool read_snp_blocks(const SnpReplay& replay, int64_t block_snps, SnpRecoding::Replay replay_kind,
                     const std::function<void(const SnpBlock&)>& consume) {
  const SnpRange range = snps_read();
  const SnpFileLayout layout = snp_file_layout(cfg.binary_snps, cfg.total_typed_at_snps, range.first, range.last);
  const int64_t block = std::max<int64_t>(1, block_snps);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[static_cast<std::size_t>(
      std::min<int64_t>(block, std::max(range.count(), 1)) * layout.column_bytes)]);
  if (!buffer) {
    report_out_of_memory("BINARY SNP DATA", true);
    return false;
  }
  const std::string data_name = cfg.snp_data_file.str();
  if (open_for_reading(snp_data_unit, data_name) != 0) {
    error_message({msg::cat(" *** ERROR *** THE SNP DATA FILE ", data_name), " COULD NOT BE OPENED. IT MAY NOT EXIST."});
    return false;
  }
  const FileTexts data_texts = data_file_texts(layout);
  // The fill-ins are drawn again from the seeds the first read started from.
  rng_draws::WichmannHill stream(replay.seeds);
  SnpRecoding recoding(stream, replay, replay_kind);
  for (int64_t k = range.first; k <= range.last; k += block) {
    const int64_t end = std::min<int64_t>(range.last, k + block - 1);
    if (!read_and_recode(recoding, k, end, buffer.get(), data_texts)) {
      io::close(snp_data_unit);
      return false;
    }
    consume(SnpBlock{k, end, layout.column_bytes, buffer.get()});
  }
  io::close(snp_data_unit);
  return true;
}

}  // namespace

bool for_each_snp_block(const SnpReplay& replay, int64_t block_snps, const std::function<void(const SnpBlock&)>& consume,
                        SnpBlockColumns columns) {
  return read_snp_blocks(replay, block_snps, SnpRecoding::Replay{.every_snp = columns == SnpBlockColumns::every_snp},
                         consume);
}

bool hold_streamed_snp_genotypes(SnpReplay& replay) {
  if (!replay.streamed) return true;
  const SnpRange range = snps_read();
  const int64_t bytes = snp_column_bytes(static_cast<int64_t>(sd.snp_slot_person.size()));
  if (!allocate_for_overwrite_or_report(sd.snp_bit, "BINARY SNP DATA", true, Bounds(1, bytes),
                                        Bounds(range.first, range.last)))
    return false;
  const bool read = read_snp_blocks(replay, snps_per_block(bytes), SnpRecoding::Replay{.every_snp = true}, [&](const SnpBlock& b) {
    std::copy_n(b.genotypes, (b.last - b.first + 1) * b.column_bytes, sd.snp_bit.data() + (b.first - range.first) * bytes);
  });
  if (!read) return false;
  replay = {};
  return true;
}

bool hold_streamed_snp_genotypes_when_slots_lost(SnpReplay& replay) {
  if (!replay.streamed) return true;
  for (int64_t s = 1; s <= sd.snp_slot_person.size(); ++s)
    if (sd.person(sd.snp_slot_person(s)).typed_at_snps != 1) return hold_streamed_snp_genotypes(replay);
  return true;
}

}  // namespace parlix::data_readers
