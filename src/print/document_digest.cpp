#include "print/document_digest.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "platform/host_fs.h"

namespace qor {

namespace {

std::string hexOf(const unsigned char* digest, unsigned int length) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace

std::string documentDigest(const std::vector<SpoolPage>& pages) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return "";
  std::string text;
  for (const SpoolPage& page : pages) {
    text.clear();
    for (const std::vector<SpoolCell>& line : page.lines) {
      size_t end = line.size();
      while (end > 0 && line[end - 1].byte == ' ') --end;
      for (size_t i = 0; i < end; ++i) text += static_cast<char>(line[i].byte);
      text += '\n';
    }
    text += '\f';
    EVP_DigestUpdate(context.get(), text.data(), text.size());
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return "";
  return hexOf(digest, length);
}

std::string fileDigest(const std::string& path) {
  InputFile file;
  if (!file.open(path)) return "";
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return "";
  std::vector<char> buffer(256 * 1024);
  while (size_t got = file.read(buffer.data(), buffer.size())) {
    EVP_DigestUpdate(context.get(), buffer.data(), got);
  }
  if (file.failed()) return "";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return "";
  return hexOf(digest, length);
}

}  // namespace qor
