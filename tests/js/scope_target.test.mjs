// The launcher guard's decision, scopeTarget(start, current, referrer), as
// the page script publishes it.
import test from 'node:test';
import assert from 'node:assert/strict';

import { loadPage, PANEL_URL } from './page.mjs';

const scopeTarget = loadPage().win.__zvScopeTarget;
const HOME = 'https://app.zorvi.ir';
const BACK = PANEL_URL;  // already in normalised form

const cases = [
  // Launcher entry paths on the start address's origin go back.
  [PANEL_URL, `${HOME}/`, '', BACK],
  [PANEL_URL, HOME, '', BACK],
  [PANEL_URL, `${HOME}/index.html`, '', BACK],
  [PANEL_URL, `${HOME}/index.htm`, '', BACK],
  [PANEL_URL, `${HOME}/home`, '', BACK],
  [PANEL_URL, `${HOME}/?utm=1#top`, '', BACK],
  [PANEL_URL, `${HOME}:443/`, '', BACK],
  // Only those exact paths.
  [PANEL_URL, `${HOME}/home/`, '', ''],
  [PANEL_URL, `${HOME}/HOME`, '', ''],
  [PANEL_URL, `${HOME}/index.php`, '', ''],
  // A kept parameter, by name and with any value, keeps the launcher page.
  [PANEL_URL, `${HOME}/?next=/app/x`, '', ''],
  [PANEL_URL, `${HOME}/?auth`, '', ''],
  [PANEL_URL, `${HOME}/?x=1&ticket=`, '', ''],
  [PANEL_URL, `${HOME}/home?zorvi_sso=1`, '', ''],
  [PANEL_URL, `${HOME}/?redirect=a&share=b&signin=c&login=d`, '', ''],
  [PANEL_URL, `${HOME}/?ne%78t=1`, '', ''],
  [PANEL_URL, `${HOME}/?nextx=1&xnext=2`, '', BACK],
  [PANEL_URL, `${HOME}/#next=1`, '', BACK],
  // Its own panel, and below it, is left alone; a look-alike is not its panel.
  [PANEL_URL, `${HOME}/app/wendle`, '', ''],
  [PANEL_URL, `${HOME}/app/wendle/settings?x=1`, '', ''],
  [PANEL_URL, `${HOME}/app/wendle?standalone=1`, `${HOME}/`, ''],
  [PANEL_URL, `${HOME}/app/wendlex`, '', ''],
  [PANEL_URL, `${HOME}/app/other`, '', ''],
  // Arriving from the launcher page sends any other page back.
  [PANEL_URL, `${HOME}/app/other`, `${HOME}/`, BACK],
  [PANEL_URL, `${HOME}/app/wendlex`, `${HOME}/home`, BACK],
  [PANEL_URL, `${HOME}/app/other`, `${HOME}/index.html?x=1`, BACK],
  [PANEL_URL, `${HOME}/app/other`, `${HOME}/app/third`, ''],
  [PANEL_URL, `${HOME}/app/other`, 'https://www.zorvi.ir/', ''],
  [PANEL_URL, `${HOME}/app/other`, 'http://app.zorvi.ir/', ''],
  [PANEL_URL, `${HOME}/app/other`, 'not an address', ''],
  [PANEL_URL, `${HOME}/app/other?next=1`, `${HOME}/`, ''],
  // Other origins: scheme, host and port all count.
  [PANEL_URL, 'http://app.zorvi.ir/', '', ''],
  [PANEL_URL, `${HOME}:8443/`, '', ''],
  [PANEL_URL, 'https://www.zorvi.ir/', '', ''],
  [PANEL_URL, 'https://foreign.example/', `${HOME}/`, ''],
  // The start address decides the panel; "/app/browser" is exempt.
  ['https://app.zorvi.ir/app/browser?standalone=1', `${HOME}/`, '', ''],
  ['https://app.zorvi.ir/app/browser/tab/1', `${HOME}/`, '', ''],
  ['https://app.zorvi.ir/app/browserx', `${HOME}/`, '', 'https://app.zorvi.ir/app/browserx'],
  ['https://app.zorvi.ir/app/', `${HOME}/`, '', ''],
  ['https://app.zorvi.ir/app//x', `${HOME}/`, '', ''],
  ['https://app.zorvi.ir/wendle', `${HOME}/`, '', ''],
  ['https://app.zorvi.ir:8443/app/x', 'https://app.zorvi.ir:8443/', '', 'https://app.zorvi.ir:8443/app/x'],
  // The answer is the start address as the parser writes it.
  ['HTTPS://APP.ZORVI.IR:443/app/wendle?a=1', `${HOME}/`, '', 'https://app.zorvi.ir/app/wendle?a=1'],
  // Addresses that do not parse.
  ['not an address', `${HOME}/`, '', ''],
  [PANEL_URL, '/relative', '', ''],
  ['', '', '', ''],
];

test('scopeTarget table', () => {
  for (const [start, current, referrer, expected] of cases) {
    assert.equal(scopeTarget(start, current, referrer), expected,
      `scopeTarget(${JSON.stringify(start)}, ${JSON.stringify(current)}, ${JSON.stringify(referrer)})`);
  }
});

test('scopeTarget reads nothing but its arguments', () => {
  // Same answers in a page elsewhere, with another start address published.
  const other = loadPage({ href: 'https://foreign.example/x', panelUrl: 'https://www.zorvi.ir/app/y' });
  for (const [start, current, referrer, expected] of cases.slice(0, 8)) {
    assert.equal(other.win.__zvScopeTarget(start, current, referrer), expected);
  }
});
