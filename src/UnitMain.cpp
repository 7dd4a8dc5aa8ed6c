#include "UnitMain.h"

#include <stdexcept>

#include "http/HttpClient.h"
#include "rtl/FileStream.h"
#include "rtl/StrUtils.h"
#include "uri/Uri.h"

namespace quenlap {

std::string LabelId;
std::string ServerHost;
std::string ServerPort;
std::string TemplateDocument;

namespace {

// The label server keeps its templates and records under one path.
const std::string kLabelPath = "/morvik/tools/label/";

std::string ExeFolder(const std::string& exeName) {
  return exeName.substr(0, exeName.rfind('/'));
}

}  // namespace

uri::UriParts SplitLaunchLink(std::string_view link) {
  // The scheme is the caller's business: the first "lbl" becomes "http" wherever it stands.
  return uri::SplitUri(rtl::ReplaceFirst(link, "lbl", "http"));
}

LaunchLink ReadLaunchLink(std::string_view link) {
  return ReadLaunchLink(SplitLaunchLink(link));
}

LaunchLink ReadLaunchLink(const uri::UriParts& parts) {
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
  // Declared in the reverse order of their release: the template file first, then the HTTP
  // client, then the link parser, on every path.
  const uri::UriParts IdURI = SplitLaunchLink(Application.ParamStr(1));
  const LaunchLink link = ReadLaunchLink(IdURI);
  ServerHost = link.ServerHost;
  ServerPort = link.ServerPort;
  TemplateDocument = link.TemplateDocument;
  LabelId = link.LabelId;
  userid = link.userid;
  std::string CopiesText = link.CopiesText;

  http::HttpClient IdHTTP;
  const std::string templateAddress =
      "http://" + ServerHost + ":" + ServerPort + kLabelPath + TemplateDocument;
  rtl::FileStream TemplateStream =
      rtl::FileStream::Create(ExeFolder(Application.ExeName()) + "/" + TemplateDocument);
  IdHTTP.Get(templateAddress, [&](std::string_view bytes) { TemplateStream.Write(bytes); });
  TemplateStream.Rewind();

  const std::string recordAddress = "http://" + ServerHost + ":" + ServerPort + kLabelPath +
                                    "?userid=" + userid + "&id=" + LabelId;
  const std::string recordText = IdHTTP.Get(recordAddress);

  throw std::runtime_error("This build fetches the label record but cannot print it yet (" +
                           std::to_string(recordText.size()) + " bytes received)");
}

}  // namespace quenlap
