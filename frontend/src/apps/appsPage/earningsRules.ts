// The earnings view's rules: the share of each app in the tips received, the table's time text,
// and how a further page of tips joins the rows already listed.

export interface AppShare {
  id: string;
  name: string;
  points: number;
  count: number;
  share: number;
}

const num = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const text = (value: unknown) => (typeof value === "string" ? value : "");
const byName = new Intl.Collator(undefined, { sensitivity: "base" });

/** The apps of the summary, by points (ties by name), each with its share of all points. */
export function distribution(apps: readonly unknown[]): AppShare[] {
  const rows = apps
    .filter((app): app is Record<string, unknown> => typeof app === "object" && app !== null)
    .map((app) => ({
      id: text(app.app_id ?? app.id),
      name: text(app.app_name ?? app.name) || text(app.app_id ?? app.id),
      points: num(app.total_points ?? app.points),
      count: num(app.count ?? app.total_count),
    }));
  const total = rows.reduce((sum, row) => sum + row.points, 0);
  return rows
    .map((row) => ({ ...row, share: total > 0 ? row.points / total : 0 }))
    .sort((a, b) => b.points - a.points || byName.compare(a.name, b.name));
}

/** A bar's width in percent: a share above zero shows at least 2 %. */
export const barWidth = (share: number) => (share > 0 ? Math.max(2, share * 100) : 0);

const two = (n: number) => String(n).padStart(2, "0");

/** Year-month-day hour:minute in local time. */
export function tipTime(value: unknown): string {
  const date = new Date(typeof value === "number" ? value : text(value));
  if (Number.isNaN(date.getTime())) return "";
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())} ${two(date.getHours())}:${two(date.getMinutes())}`;
}

export const tipIdOf = (row: unknown) => (typeof row === "object" && row !== null ? text((row as Record<string, unknown>).tip_id ?? (row as Record<string, unknown>).id) : "");

/** The listed rows followed by the new ones whose tip id is not listed yet. */
export function appendTips(listed: readonly unknown[], more: readonly unknown[]): unknown[] {
  const known = new Set(listed.map(tipIdOf));
  const added: unknown[] = [];
  for (const row of more) {
    const id = tipIdOf(row);
    if (known.has(id)) continue;
    known.add(id);
    added.push(row);
  }
  return [...listed, ...added];
}
