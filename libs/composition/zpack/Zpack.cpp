// zlib's compress and uncompress under their own names and prototypes, built on the stream
// functions so that this module's exports are exactly these two.
#include "Zpack.h"

#include <zlib.h>

namespace {

int Deflate(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen) {
  z_stream s{};
  int r = deflateInit(&s, Z_DEFAULT_COMPRESSION);
  if (r != Z_OK) return r;
  s.next_in = const_cast<Bytef*>(source);
  s.avail_in = uInt(sourceLen);
  s.next_out = dest;
  s.avail_out = uInt(*destLen);
  // One call gets the whole input and all the room, so Z_OK here means dest filled up before the
  // stream ended; it is answered as Z_BUF_ERROR.
  r = deflate(&s, Z_FINISH);
  *destLen = s.total_out;
  deflateEnd(&s);
  return r == Z_STREAM_END ? Z_OK : (r == Z_OK ? Z_BUF_ERROR : r);
}

int Inflate(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen) {
  z_stream s{};
  s.next_in = const_cast<Bytef*>(source);
  s.avail_in = uInt(sourceLen);
  // inflateInit may look at next_in and avail_in, so both are set before it.
  int r = inflateInit(&s);
  if (r != Z_OK) return r;
  s.next_out = dest;
  s.avail_out = uInt(*destLen);
  r = inflate(&s, Z_FINISH);
  *destLen = s.total_out;
  inflateEnd(&s);
  if (r == Z_STREAM_END) return Z_OK;
  // Input that runs out before the stream's end counts as damaged data, as with sourceLen 0. With
  // input left over, Z_BUF_ERROR passes through.
  if (r == Z_NEED_DICT || (r == Z_BUF_ERROR && s.avail_in == 0)) return Z_DATA_ERROR;
  return r == Z_OK ? Z_BUF_ERROR : r;
}

}  // namespace

HM_EXPORT int compress(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen) {
  if (!dest || !destLen || (!source && sourceLen)) return Z_STREAM_ERROR;
  // Deflate casts both lengths to uInt, which would cut off larger values where uLong has 64 bits.
  if (sourceLen > 0xFFFFFFFFul || *destLen > 0xFFFFFFFFul) return Z_BUF_ERROR;
  return Deflate(dest, destLen, source, sourceLen);
}

HM_EXPORT int uncompress(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen) {
  if (!dest || !destLen || (!source && sourceLen)) return Z_STREAM_ERROR;
  if (sourceLen > 0xFFFFFFFFul || *destLen > 0xFFFFFFFFul) return Z_BUF_ERROR;
  return Inflate(dest, destLen, source, sourceLen);
}
