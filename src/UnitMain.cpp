#include "UnitMain.h"

#include <stdexcept>

#include "rtl/StrUtils.h"
#include "uri/Uri.h"

namespace quenlap {

std::string LabelId;
std::string ServerHost;
std::string ServerPort;
std::string TemplateDocument;

LaunchLink ReadLaunchLink(std::string_view link) {
  // The scheme is the caller's business: the first "lbl" becomes "http" wherever it stands.
  const uri::UriParts parts = uri::SplitUri(rtl::ReplaceFirst(link, "lbl", "http"));

  LaunchLink values;
  // Keys are found by the word they contain, in any case; only the lower-case "key=" is removed.
  std::string_view params = parts.Params;
  while (!params.empty()) {
    const std::size_t amp = params.find('&');
    const std::string item = uri::UrlDecode(rtl::ReplaceAll(params.substr(0, amp), "+", " "));
    if (rtl::ContainsText(item, "userid")) values.userid = rtl::ReplaceAll(item, "userid=", "");
    if (rtl::ContainsText(item, "copies")) values.CopiesText = rtl::ReplaceAll(item, "copies=", "");
    params = amp == std::string_view::npos ? std::string_view() : params.substr(amp + 1);
  }
  values.LabelId = rtl::ReplaceAll(parts.Path, "/", "");
  values.ServerPort = parts.Port;
  values.ServerHost = parts.Host;
  values.TemplateDocument = parts.Document;
  return values;
}

TForm1::TForm1(app::Application& application) : Application(application) {
  FormCreate(this);
}

void TForm1::FormCreate(TForm1* /*Sender*/) {
  const LaunchLink link = ReadLaunchLink(Application.ParamStr(1));
  ServerHost = link.ServerHost;
  ServerPort = link.ServerPort;
  TemplateDocument = link.TemplateDocument;
  LabelId = link.LabelId;
  userid = link.userid;
  std::string CopiesText = link.CopiesText;

  throw std::runtime_error("This build reads the launch link only; it cannot fetch label " +
                           TemplateDocument + " yet");
}

}  // namespace quenlap
