#ifndef QOR_PRINT_PRINT_SETTINGS_H_
#define QOR_PRINT_PRINT_SETTINGS_H_

#include <map>
#include <string>

namespace qor {

// What QORPRINT.INI in the work folder asks of the print program. Every key has a default, so a
// missing file asks for printing alone:
//   [Opcions]     Correu=S       the merge program's word that the run has documents to mail
//   [Impressores] <device>=dest  the CUPS destination of a spool device: a queue name, or an
//                                ipp:// or ipps:// printer URI; no key: the device's own name
//   [Correu]      Servidor, Remitent, Text, TextCAT, TextGLG, TextOCI, TextSPA, Credencials,
//                 Imprimir=S|N, ImprimirRebutjats=S|N, Treballadors, Connexions,
//                 DiesRepeticio, PerMinut, PerDia,
//                 TextPla=S|N
//   [Arxiu]       Desa=S|N
struct PrintSettings {
  bool mail = false;            // Correu=S
  std::string server;           // smtp:// or smtps:// URL; empty: a dry run
  std::string fromCp850;        // the From address
  std::string bodyCp850;        // the body: Text, or the file of the root folder it names
  std::map<std::string, std::string> languageBodiesCp850;  // TextCAT...: "CAT" -> its body
  int repeatDays = 7;           // DiesRepeticio: days within which the same pages are a repeat
  int perMinute = 0;            // PerMinut: messages in any minute; 0 no limit
  int perDay = 0;               // PerDia: messages in one day; 0 no limit
  std::string credentialsFile;  // user and password for the server, never shown
  bool printMailed = false;     // Imprimir=S: the mailed documents are printed too
  bool printRefused = false;    // ImprimirRebutjats=S: what the server refused is printed
  int workers = 0;              // threads that render the documents; 0: one per core
  int connections = 4;          // SMTP connections at once
  bool plainText = false;       // TextPla: letters may go in clear to a server elsewhere
  bool archive = false;         // Desa=S
};

// `workFolder` and `rootFolder` as setUpSession gives them.
PrintSettings readPrintSettings(const std::string& workFolder, const std::string& rootFolder);

// The CUPS destination for the spool's device name (the key of [Impressores], else the name).
std::string printDestination(const std::string& workFolder, const std::string& device);

}  // namespace qor

#endif  // QOR_PRINT_PRINT_SETTINGS_H_
