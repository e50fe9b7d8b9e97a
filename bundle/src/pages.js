// The site's pages, by path under the station's domain. Most open in the modern web view; the lottery
// and the picture page in the legacy one, whose long press saves pictures.
export const DEMO_GAME = {
  blockRotation: 2,
  gameName: '捕鱼达人',
  webHiddenNavBar: false,
  webViewType: 'WKWebView',
  key: 'fy',
  path: '/game/fish.html',
};

export const SITE_PAGES = [
  {title: '捕鱼达人 · fg 游戏', path: '/game/fish.html', key: 'fg', gameName: '捕鱼达人', webHiddenNavBar: true},
  {title: '幸运彩票 · cp 彩票（旧版网页）', path: '/lottery/index.html', key: 'cp', gameName: '幸运彩票', webViewType: 'UIWebView'},
  {title: '体育赛事 · ty 体育', path: '/sports/index.html', key: 'ty', gameName: '体育赛事'},
  {title: '百家乐 · bc Referer', path: '/bc/index.html', key: 'bc', gameName: '百家乐'},
  {title: '棋牌 · fy 已编码地址', path: '/fy/%E6%B8%B8%E6%88%8F.html', key: 'fy', gameName: '棋牌游戏'},
  {title: '极速赛车 · 横屏', path: '/game/landscape.html', key: 'fg', gameName: '极速赛车', blockRotation: 1},
  {title: '提示框 alert / confirm / prompt', path: '/panels.html', key: 'demo', gameName: '提示框'},
  {title: '新窗口 window.open', path: '/windows.html', key: 'demo', gameName: '新窗口'},
  {title: '外部链接 itmss / 未知协议', path: '/links.html', key: 'demo', gameName: '外部链接'},
  {title: '长按保存图片（旧版网页）', path: '/picture.html', key: 'demo', gameName: '长按保存图片', webViewType: 'UIWebView'},
  {title: '脚本消息 popToUp / resetToLogin', path: '/messages.html', key: 'demo', gameName: '脚本消息'},
  {title: '原生对象 AppInvokeModel / CallNative（旧版网页）', path: '/objects.html', key: 'demo', gameName: '原生对象',
    webViewType: 'UIWebView', memberToken: 'demo-member-7f3a'},
  // Nothing listens on port 2 (a port web engines do not refuse outright): the page's load fails.
  {title: '无法连接的地址', url: 'http://127.0.0.1:2/unreachable', key: 'demo', gameName: '无法连接'},
];

// The game parameters pushGameDetailPage takes, as JSON text.
export function gameParameters(domain, page) {
  return JSON.stringify({
    gameUrl: page.url || domain + page.path,
    key: page.key,
    gameName: page.gameName,
    blockRotation: page.blockRotation || 2,
    webHiddenNavBar: page.webHiddenNavBar || false,
    webViewType: page.webViewType || 'WKWebView',
    memberToken: page.memberToken,
  });
}
