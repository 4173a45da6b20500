// The DSM file reader: headers, every packet after them as the streaming loop reads them, and the
// seek positions by time (through the index when the file has one, by bisection otherwise).
#include <memory>
#include <vector>

#include "platform/atl/comptr.h"
#include "platform/dshow/uuids.h"
#include "sourcefilters/dsm/DSMSplitterFile.h"
#include "tests/sourcefilters/memory_reader.h"

namespace {

struct Bags : IDSMResourceBagImpl, IDSMChapterBagImpl {
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* reader = new dsmtest::CMemoryReader(std::vector<uint8_t>(data, data + size));
  CComPtr<IAsyncReader> r;
  reader->NonDelegatingQueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&r.p));
  Bags bags;
  HRESULT hr = E_FAIL;
  CDSMSplitterFile file(r, hr, bags, bags);
  if (FAILED(hr)) return 0;

  file.Seek(0);
  // A packet of length 0 still moves the position by its header, so this loop ends.
  for (int packets = 0; packets < 4096 && file.GetPos() < file.GetLength(); ++packets) {
    int type = 0;
    int64_t len = 0;
    if (!file.SyncToNextPacket(type, len)) {
      if (file.AtEnd()) break;
      continue;
    }
    const int64_t payload = file.GetPos();
    Packet p;
    if (type == DSM_PACKET_SAMPLE) file.ReadSamplePacket(len, &p, true);
    file.Seek(payload + len);
  }
  for (REFERENCE_TIME rt :
       {REFERENCE_TIME{0}, REFERENCE_TIME{10000000}, REFERENCE_TIME{-1}, static_cast<REFERENCE_TIME>(1) << 62})
    file.FindSeekPosition(rt);
  return 0;
}
