// Every administration page of the real program in headless Chromium, at desktop and phone
// sizes, and the main page in French, saved as PNGs for a person to look at:
//
//   FERROX_PROGRAM=build/quillmark-ferrox node tests/browser/screenshots.mjs <folder>
//
// Not a test: it checks nothing but that each page answers.

import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import {
  Program, echoServer, freePort, launchBrowser, loggedInPage, pfoRecord, trafficClient, waitUntil,
} from './harness.mjs';

const folder = process.argv[2] || 'web-screenshots';
const SIZES = { desktop: { width: 1280, height: 800 }, phone: { width: 390, height: 844 } };

// `streaming`: the page never finishes loading (the log tail), so Playwright's screenshot,
// which waits for the fonts of a loaded page, cannot take it; the browser's own call can.
async function save(page, name, streaming = false) {
  for (const [size, viewport] of Object.entries(SIZES)) {
    await page.setViewportSize(viewport);
    await page.waitForTimeout(150);
    const path = join(folder, `${name}-${size}.png`);
    if (!streaming) {
      await page.screenshot({ path, fullPage: true });
      continue;
    }
    const session = await page.context().newCDPSession(page);
    const { data } = await session.send('Page.captureScreenshot', { format: 'png' });
    writeFileSync(path, Buffer.from(data, 'base64'));
    await session.detach();
  }
}

async function idOf(page, url, localPort) {
  await page.goto(url + '/');
  const row = page.locator('tr.MainInfo', { has: page.locator(`td:text-is("${localPort}")`) });
  return (await row.locator('td[name="State"]').getAttribute('id')).substring('State_'.length);
}

async function press(page, name) {
  await Promise.all([page.waitForNavigation(), page.locator(`#${name}`).click()]);
}

async function pages(browser, program, ports) {
  const page = await loggedInPage(browser);
  page.on('dialog', (dialog) => dialog.accept());
  const tcp = await idOf(page, program.url, ports.tcp);
  const udp = await idOf(page, program.url, ports.udp);
  const client = await trafficClient(ports.tcp);
  await page.locator(`#Status_${tcp}`).getByText(/-- 1\/\d+ \((?!0\.00 )/).waitFor();
  await save(page, 'main-page');
  client.close();

  await page.goto(`${program.url}/PFOOptions/?PFOID=${udp}`);
  await press(page, 'AddDestination');
  await page.locator('#RemoteAddress_0').fill('127.0.0.11');
  await page.locator('#RemotePort_0').fill('5001');
  await press(page, 'ResolveRemoteAddress_0');
  await save(page, 'options-page');
  await page.locator('#LocalPort').fill('0');
  await press(page, 'Okay');
  await save(page, 'options-page-refused');

  await page.goto(`${program.url}/PFOIPFilters/?PFOID=${tcp}`);
  await page.locator('#RejectFrom').fill('127.0.0.2');
  await page.locator('#RejectTo').fill('127.0.0.9');
  await press(page, 'RejectAdd');
  await page.locator('#Hostname').fill('127.0.0.5');
  await press(page, 'TestIPUsingFilters');
  await press(page, 'SaveFilterProfile');
  await save(page, 'filter-page');

  await page.goto(`${program.url}/Help/Bounce/`);
  await save(page, 'help-page');
  await page.goto(`${program.url}/index.html`);
  await save(page, 'not-found-page');
  await page.goto(`${program.url}/PFOOptions/?PFOID=DEADBEEF`);
  await save(page, 'options-page-unknown-pfo');
  await page.goto(`${program.url}/LogTail/`, { waitUntil: 'commit' });
  await page.waitForTimeout(1000);
  await save(page, 'log-tail', true);
  await page.context().close();
}

async function withProgram(browser, args, work) {
  const echo = await echoServer();
  const ports = { tcp: await freePort(), udp: await freePort() };
  const program = await new Program({
    args,
    records: [
      pfoRecord({ enabled: true, localPort: ports.tcp, remotePort: echo.port,
                  note: 'Backup link to the lab' }),
      pfoRecord({ protocol: 'UDP', localPort: ports.udp, remoteHost: 'dns.example',
                  remotePort: 53 }),
    ],
  }).start();
  try {
    await work(program, ports);
  } finally {
    assert.equal(await program.stop(), 0, program.output);
    await echo.close();
  }
}

mkdirSync(folder, { recursive: true });
const browser = await launchBrowser();
try {
  await withProgram(browser, [], (program, ports) => pages(browser, program, ports));
  await withProgram(browser, ['-Language', 'fr'], async (program) => {
    const page = await loggedInPage(browser);
    await page.goto(program.url + '/');
    await waitUntil(() => page.locator('span.Started').first().isVisible(), 'a started PFO');
    await save(page, 'main-page-fr');
    await page.context().close();
  });
} finally {
  await browser.close();
}
